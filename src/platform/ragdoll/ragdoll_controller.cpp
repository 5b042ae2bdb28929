/*
 * Gives a character a physical body that follows its animated bones. build() lays out the muscle
 * objects and finds a bone for each; enabling the controller then creates the ragdoll that drives
 * them, and disabling destroys it. On each fixed step RagdollTargets has every live controller
 * copy its bone poses into its ragdoll, then freezes those whose dead bodies have settled. The
 * controller keeps its own mode, pin weight, strength and dead flag, so a ragdoll created on a
 * later enable takes up the same state. Hits arrive through the MuscleHit on each muscle object.
 */
#include "platform/ragdoll/ragdoll_controller.h"

#include <algorithm>

#include <LinearMath/btQuickprof.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bs {

namespace {

physics::Pose worldPose(const Object& o) { return {o.transform().position(), o.transform().rotation()}; }

physics::Pose relative(const physics::Pose& parent, const physics::Pose& child) {
  const Quat inverse = glm::conjugate(parent.rotation);
  return {inverse * (child.position - parent.position), inverse * child.rotation};
}

const bool modeNames = registerEnum<RagdollMode>({"active", "kinematic"});

// Live controllers in the order they came to life; each takes its targets between navigation
// and physics (SubsystemOrder).
class RagdollTargets : public Subsystem {
 public:
  int order() const override { return SubsystemOrder::ragdollTargets; }
  // Each controller reads its bones and writes its own rig's targets, spread over the workers;
  // the bodies that have settled are frozen afterwards, one at a time in the list's order
  // (freezing takes joints and muscles out of the world, and the controller off this list).
  void fixedStep() override {
    BT_PROFILE("ragdoll targets");
    if (live.empty()) return;
    // Sized before the workers start, so each of them writes its own elements and the vector never
    // reallocates under them.
    settled_.resize(live.size());
    WorkerPool::forEachOn(live.front()->engine().system<Physics>().world().workers(), static_cast<int>(live.size()),
                          kControllersPerChunk, [&](int begin, int end) {
                            for (int i = begin; i < end; i++)
                              settled_[static_cast<size_t>(i)] = live[static_cast<size_t>(i)]->takeTargets();
                          });
    // The settled controllers are copied out first because freezeSettled() erases its controller
    // from live; freezing while walking live would shift the list and skip the next entry.
    freezing_.clear();
    for (size_t i = 0; i < live.size(); i++) {
      if (settled_[i]) freezing_.push_back(live[i]);
    }
    for (RagdollController* c : freezing_) c->freezeSettled();
  }
  std::vector<RagdollController*> live;

 private:
  // A controller's targets are a microsecond or two: fewer are not worth another thread.
  static constexpr int kControllersPerChunk = 8;
  // char rather than bool: std::vector<bool> packs several flags into one byte, and workers
  // setting neighbouring flags would race.
  std::vector<char> settled_;
  std::vector<RagdollController*> freezing_;
};

RagdollTargets& targetsOf(const Component& controller) { return *controller.engine().subsystem<RagdollTargets>(); }

}  // namespace

std::unique_ptr<Subsystem> RagdollController::makeTargets() { return std::make_unique<RagdollTargets>(); }

void HumanoidSkeleton::reflect(TypeBuilder<HumanoidSkeleton>& t) {
  t.field("height", &HumanoidSkeleton::height)
      .field("mass", &HumanoidSkeleton::mass)
      .field("build", &HumanoidSkeleton::build)
      .field("strength", &HumanoidSkeleton::strength);
}
BS_REFLECT(HumanoidSkeleton);

void RagdollStateSettings::reflect(TypeBuilder<RagdollStateSettings>& t) {
  t.field("fadeSeconds", &RagdollStateSettings::fadeSeconds)
      .field("deadMuscleWeight", &RagdollStateSettings::deadMuscleWeight);
}
BS_REFLECT(RagdollStateSettings);

// ---- building ----------------------------------------------------------------------------------

void RagdollController::awake() { build(); }

void RagdollController::build() {
  // The muscles are built once and outlive the ragdoll, which comes and goes with enabling.
  if (!muscles_.empty()) return;
  ragdoll::HumanoidDesc desc;
  desc.height = skeleton_.height;
  desc.mass = skeleton_.mass;
  desc.build = skeleton_.build;
  desc.strength = skeleton_.strength;
  rigDesc_ = ragdoll::buildHumanoid(desc);

  if (!target_) {
    Log::error(object().path() + ": RagdollController has no target; it follows a standing pose of its own");
    target_ = createObject("Bones", &transform());
  }
  Object& target = *target_;
  // Only the pelvis decides whether bones are made. A target that has a pelvis but lacks another
  // bone is left as it is, and the lookup below reports the gap.
  if (!target.transform().find("Pelvis")) buildBones(target);

  // Each bone by its nested path; a missing bone is bad content, named once.
  std::vector<std::string> paths(rigDesc_.muscles.size());
  // A parent comes before its children in the rig, so paths[parent] is already complete. A root's
  // path is its bare name; a bone B under a root A gets "A/B".
  for (size_t i = 0; i < rigDesc_.muscles.size(); ++i) {
    const int parent = rigDesc_.muscles[i].parent;
    paths[i] = (parent >= 0 ? paths[parent] + "/" : std::string()) + rigDesc_.muscles[i].name;
  }
  for (size_t i = 0; i < rigDesc_.muscles.size(); ++i) {
    const ragdoll::MuscleDesc& m = rigDesc_.muscles[i];
    Transform* bone = target.transform().find(paths[i]);
    if (!bone) {
      Log::error(object().path() + ": the target " + target.path() + " has no bone " + paths[i]);
      // The muscle is still built, following the target itself, so that muscles_ keeps one entry
      // per rig muscle. Ragdoll, MuscleHit and bonePoses() all share that index.
      bone = &target.transform();
    }
    // Built inactive, so that the collider waits for the ragdoll's own body instead of making one.
    Object* muscle = createObject(m.name, &transform());
    muscle->setActive(false);
    muscle->setLayer(physics::kRagdollLayer);
    auto& capsule = muscle->addComponent<CapsuleCollider>();
    capsule.setRadius(m.radius);
    capsule.setHeight(m.length);
    auto& body = muscle->addComponent<Rigidbody>();
    body.setMass(m.mass);
    auto& receiver = muscle->addComponent<MuscleHit>();
    receiver.controller_ = this;
    receiver.index_ = static_cast<int>(i);
    muscles_.push_back({muscle, &bone->object(), &body, &capsule});
  }
}

// A standing pose under the target, nested like the skeleton, until an animator moves the bones.
void RagdollController::buildBones(Object& target) {
  const std::vector<physics::Pose> standing = ragdoll::standingPose(rigDesc_, physics::Pose{});
  std::vector<Object*> bones;
  for (size_t i = 0; i < rigDesc_.muscles.size(); ++i) {
    const int parent = rigDesc_.muscles[i].parent;
    Object* bone = createObject(rigDesc_.muscles[i].name, parent >= 0 ? &bones[parent]->transform() : &target.transform());
    // standingPose() is asked for poses at an identity root, so they are relative to the target.
    // The root bone can use its pose directly, while the others must be made relative to their
    // parent bone.
    const physics::Pose local = parent >= 0 ? relative(standing[parent], standing[i]) : standing[i];
    bone->transform().setLocalPosition(local.position);
    bone->transform().setLocalRotation(local.rotation);
    bones.push_back(bone);
  }
}

// Top-down, each bone from its parent bone's pose already worked out, rather than walking every
// bone's chain to the root twice (position and rotation): this runs for every ragdoll every step.
void RagdollController::bonePoses(std::vector<physics::Pose>& poses) const {
  poses.resize(muscles_.size());
  for (size_t i = 0; i < muscles_.size(); ++i) {
    // A bone may be destroyed while the ragdoll lives; its muscle then follows the controller's
    // own object.
    const Object* bone = muscles_[i].bone.get();
    if (!bone) {
      poses[i] = worldPose(object());
      continue;
    }
    const int parent = rigDesc_.muscles[i].parent;
    const Transform* up = bone->transform().parent();
    // The shortcut holds only while the bone hangs directly under the bone of its parent muscle.
    // With an object in between, or after reparenting, the full world pose is taken instead.
    if (parent >= 0 && up && muscles_[static_cast<size_t>(parent)].bone.get() == &up->object()) {
      const physics::Pose& p = poses[static_cast<size_t>(parent)];
      const Transform& t = bone->transform();
      // With the parent at (0, 1, 0) turned 90° about y, a child at local (0, 0, 1) turns to (1,
      // 0, 0) and lands at (1, 1, 0).
      poses[i] = {p.position + p.rotation * t.localPosition(), p.rotation * t.localRotation()};
    } else {
      poses[i] = worldPose(*bone);
    }
  }
}

void RagdollController::createRagdoll() {
  if (ragdoll_ || muscles_.empty()) return;
  ragdoll::RigSettings settings;
  settings.hitForceScale = hitForceScale_;
  const Object* target = target_.get();
  ragdoll_ = std::make_unique<ragdoll::Ragdoll>(engine().system<Physics>().world(), rigDesc_,
                                                worldPose(target ? *target : object()), settings);
  // The order of these calls matters. Targets go in before the mode, because switching to
  // kinematic places the muscles on them at once. kill comes last, because a dead Ragdoll ignores
  // setPinWeight and setMode. A body that was already dead has pin weight 0 here, so its joints
  // start fading from the limp share, 0.1 by default, not from full strength.
  bonePoses(poses_);
  ragdoll_->setTargets(poses_);
  ragdoll_->setPinWeight(pinWeight_);
  ragdoll_->setMuscleStrength(muscleStrength_);
  ragdoll_->setMode(mode_);
  if (dead_) ragdoll_->kill({stateSettings_.fadeSeconds, stateSettings_.deadMuscleWeight});
  for (size_t i = 0; i < muscles_.size(); ++i) {
    Object* muscle = muscles_[i].object.get();
    Collider* collider = muscles_[i].collider.get();
    if (!muscle || !collider) continue;
    // The Ragdoll builds its bodies at the bind pose, and setTargets does not move them, so an
    // active rig starts from bind and is pulled to the animation over the next steps.
    const physics::Pose pose = ragdoll_->musclePose(static_cast<int>(i));
    muscle->transform().setPositionAndRotation(pose.position, pose.rotation);
    // The collider adopts the ragdoll's body while its object is still inactive; activated first,
    // it would make a body of its own.
    collider->adopt(ragdoll_->muscleCollider(static_cast<int>(i)), ragdoll_->muscleBody(static_cast<int>(i)));
    muscle->setActive(true);
  }
  shareCollisionGroup();
}

void RagdollController::shareCollisionGroup() {
  const uint32_t group = ragdoll_->collisionGroup();
  for (Muscle& m : muscles_) {
    if (Rigidbody* body = m.rigidbody.get()) body->setCollisionGroup(group);
  }
  // The search starts at the root of the hierarchy, so colliders elsewhere on the character also
  // join the group and never meet its muscles. Adopted colliders are the muscles' own and already
  // belong to it.
  Object& root = transform().root()->object();
  for (Collider* c : root.getComponentsInChildren<Collider>(true)) {
    if (!c->adopted_) c->setCollisionGroup(group);
  }
}

void RagdollController::quietTriggers() {
  Object& root = transform().root()->object();
  for (Collider* c : root.getComponentsInChildren<Collider>(true)) {
    if (c->isTrigger()) c->setEnabled(false);
  }
}

// Must run outside the parallel pass, since it changes both the physics world and the live list.
// Ragdoll::freeze() removes the joints but leaves the muscles' colliders to their owner, hence the
// loop. The ragdoll object itself stays until releaseRagdoll().
void RagdollController::freezeSettled() {
  ragdoll_->freeze();
  for (Muscle& m : muscles_) {
    if (Collider* c = m.collider.get()) c->setEnabled(false);
  }
  std::erase(targetsOf(*this).live, this);
}

// The colliders let go of their bodies before the Ragdoll's destructor destroys them. resting_ is
// cleared because the next ragdoll starts in mode_, not at rest.
void RagdollController::releaseRagdoll() {
  resting_ = false;
  for (Muscle& m : muscles_) {
    if (Collider* c = m.collider.get()) c->release();
  }
  ragdoll_.reset();
}

void RagdollController::onEnable() {
  createRagdoll();
  targetsOf(*this).live.push_back(this);
}

void RagdollController::onDisable() {
  std::erase(targetsOf(*this).live, this);
  releaseRagdoll();
}

void RagdollController::onDestroy() {
  // Erasing an absent entry and resetting an empty pointer do nothing, so this may follow
  // onDisable().
  std::erase(targetsOf(*this).live, this);
  releaseRagdoll();
}

// Returns true once the body has settled and can be frozen. It runs on a worker, so it only
// reports this and touches nothing but its own poses and ragdoll.
bool RagdollController::takeTargets() {
  if (!ragdoll_) return false;
  if (ragdoll_->isSettled()) return true;
  bonePoses(poses_);
  ragdoll_->setTargets(poses_);
  return false;
}

// ---- operations --------------------------------------------------------------------------------

bool RagdollController::rest() {
  if (resting_) return true;
  if (dead_ || !ragdoll_ || mode_ != RagdollMode::active || pinWeight_ < 1) return false;
  // A struck muscle delays rest until its pin is whole again. With the default settings, a hit
  // with unpin 0.5 holds for 0.3 s and then regains 2 per second, so about 0.55 s in all.
  for (int i = 0; i < ragdoll_->muscleCount(); ++i) {
    if (ragdoll_->musclePin(i) < 1) return false;
  }
  // Kinematic muscles are placed exactly on their targets, so this bounds how far any of them can
  // jump on going to rest.
  if (ragdoll_->poseError() > kRestPoseError) return false;
  resting_ = true;
  // mode_ stays active while the Ragdoll runs kinematic; wake() relies on that to restore the
  // right mode.
  ragdoll_->setMode(RagdollMode::kinematic);
  return true;
}

void RagdollController::wake() {
  if (!resting_) return;
  resting_ = false;
  if (ragdoll_) ragdoll_->setMode(mode_);
}

void RagdollController::setMode(RagdollMode mode) {
  if (dead_) return;
  wake();
  mode_ = mode;
  if (ragdoll_) ragdoll_->setMode(mode);
}

void RagdollController::setPinWeight(float weight) {
  if (dead_) return;
  pinWeight_ = std::clamp(weight, 0.0f, 1.0f);
  // Rest requires a full pin weight, so lowering it ends the rest; setting it to 1 again leaves a
  // resting body alone.
  if (pinWeight_ < 1) wake();
  if (ragdoll_) ragdoll_->setPinWeight(pinWeight_);
}

void RagdollController::setMuscleStrength(float strength) {
  // Unlike mode and pin weight, strength still applies after death, where it scales the fading
  // joint springs.
  muscleStrength_ = std::max(0.0f, strength);
  if (ragdoll_) ragdoll_->setMuscleStrength(muscleStrength_);
}

void RagdollController::kill() { kill(stateSettings_); }

void RagdollController::kill(const RagdollStateSettings& settings) {
  if (dead_) return;
  // Clears resting_ as well; left set, it would make rest() go on returning true for a dead body.
  wake();
  dead_ = true;
  mode_ = RagdollMode::active;
  pinWeight_ = 0;
  // Kept so that a ragdoll created on a later enable dies with the same settings.
  stateSettings_ = settings;
  // The Ragdoll still holds its own pin weight from before death, and fades its joints from the
  // strength that gives.
  if (ragdoll_) ragdoll_->kill({settings.fadeSeconds, settings.deadMuscleWeight});
  for (Muscle& m : muscles_) {
    if (Object* muscle = m.object.get()) muscle->setLayer(physics::kDeadBodyLayer);
  }
  quietTriggers();
}

void RagdollController::hitMuscle(int muscle, float unpin, Vec3 force, Vec3 position) {
  // A kinematic Ragdoll ignores hits, so a resting one must turn active first. When the
  // controller's own mode is kinematic, it stays so and the hit is dropped.
  if (mode_ == RagdollMode::active) wake();
  if (ragdoll_) ragdoll_->hit(muscle, unpin, force, position);
}

Vec3 RagdollController::headPosition() const {
  // This is the centre of the head's capsule, not the origin of the head bone. Without a ragdoll
  // the muscle object's last position serves, and failing that the controller's own.
  if (ragdoll_) return ragdoll_->musclePose(ragdoll::kHead).position;
  return muscles_.size() > ragdoll::kHead && muscles_[ragdoll::kHead].object
             ? muscles_[ragdoll::kHead].object->transform().position()
             : transform().position();
}

// kill is overloaded, so the cast picks the version without arguments, which uses stateSettings_.
void RagdollController::reflect(TypeBuilder<RagdollController>& t) {
  t.field("target", &RagdollController::target_)
      .field("skeleton", &RagdollController::skeleton_)
      .field("mode", &RagdollController::mode_)
      .field("pinWeight", &RagdollController::pinWeight_)
      .field("muscleStrength", &RagdollController::muscleStrength_)
      .field("stateSettings", &RagdollController::stateSettings_)
      .field("hitForceScale", &RagdollController::hitForceScale_)
      .operation("setPinWeight", &RagdollController::setPinWeight)
      .operation("setMuscleStrength", &RagdollController::setMuscleStrength)
      .operation("kill", static_cast<void (RagdollController::*)()>(&RagdollController::kill));
}
BS_REFLECT(RagdollController);

// ---- MuscleHit ---------------------------------------------------------------------------------

void MuscleHit::hit(float unpin, Vec3 force, Vec3 position) {
  // The controller may be gone before its muscle object; the hit is then dropped.
  if (RagdollController* c = controller_.get()) c->hitMuscle(index_, unpin, force, position);
}

void MuscleHit::reflect(TypeBuilder<MuscleHit>& t) { t.operation("hit", &MuscleHit::hit); }
BS_REFLECT(MuscleHit);

}  // namespace bs
