/*
 * Runs a standing brawl between two groups of ragdoll humanoids. Spawning fills the list once;
 * each fixed step then lets every living entry get up if its time has come, seek its nearest foe,
 * walk and strike. A blow that knocks a foe down releases its pins and sets standUpAt, and that
 * one field keeps the body from walking, striking or being targeted until the step loop clears it.
 * Time is counted as steps_ times the fixed step, so deadlines follow simulation steps.
 */
#include "lab/PhysicsLab.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

namespace {

constexpr float kStandingHead = 1.0f;  // m

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

}  // namespace

void PhysicsLab::start() { spawn(); }

void PhysicsLab::spawn() {
  if (!humanoid_) {
    Log::error(object().path() + ": PhysicsLab has no humanoid template");
    return;
  }
  // Near-square block: 10 per side gives 4 columns and rows of 4, 4 and 2. The minimum of 1 keeps
  // the divisor below above zero.
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(float(perSide_)))));
  for (int side = 0; side < 2; ++side) {
    const float facing = side == 0 ? 1.0f : -1.0f;  // side 0 walks toward +z
    for (int i = 0; i < perSide_; ++i) {
      const int column = i % columns, row = i / columns;
      const Vec3 jitter(Random::range(-0.15f, 0.15f), 0, Random::range(-0.15f, 0.15f));
      // Columns are centred on x = 0: four of them stand at -1.5, -0.5, 0.5 and 1.5 spacings. Row
      // 0 is nearest the enemy and later rows lie further back, toward -z for side 0 and +z for
      // side 1.
      const Vec3 position =
          Vec3((column - (columns - 1) * 0.5f) * spacing_, 0, -facing * (startDistance_ + row * spacing_)) + jitter;
      const float yaw = side == 0 ? 0.0f : 180.0f;
      // Without a red template both sides use the same one.
      const std::shared_ptr<Template>& look = side == 1 && redHumanoid_ ? redHumanoid_ : humanoid_;
      Object* root = instantiate(look, position, eulerToQuat({0, yaw, 0}));
      if (!root) continue;
      root->setName((side == 0 ? "Blue " : "Red ") + std::to_string(i));
      Humanoid h;
      h.root = root;
      h.ragdoll = root->getComponentInChildren<RagdollController>();
      // The ragdoll's target is the unit that the agent moves, so agent and animator are looked up
      // there and not on the root.
      h.unit = h.ragdoll ? h.ragdoll->target() : nullptr;
      h.agent = h.unit ? h.unit->getComponent<NavMeshAgent>() : nullptr;
      h.animator = h.unit ? h.unit->getComponent<Animator>() : nullptr;
      h.side = side;
      h.phase = Random::range(0.0f, 1.0f);
      // Random first blows and walk phases keep the groups from moving in unison.
      h.nextBlow = Random::range(0.5f, 1.5f);
      // The animator is not required: without one, animate() poses the bones directly.
      if (!h.ragdoll || !h.unit || !h.agent) {
        Log::error(object().path() + ": the humanoid template needs a RagdollController whose target has a NavMeshAgent");
        destroy(root);
        continue;
      }
      humanoids_.push_back(h);
    }
  }
}

bool PhysicsLab::isStanding(const Humanoid& h) const {
  const RagdollController* ragdoll = h.ragdoll.get();
  return ragdoll && ragdoll->headPosition().y > kStandingHead;
}

int PhysicsLab::standingCount() const {
  return static_cast<int>(std::count_if(humanoids_.begin(), humanoids_.end(), [&](const Humanoid& h) { return isStanding(h); }));
}

// A body whose ragdoll is gone counts neither here nor as standing, so the two counts add up to
// the living ones.
int PhysicsLab::fallenCount() const {
  int fallen = 0;
  for (const Humanoid& h : humanoids_) fallen += h.ragdoll && !isStanding(h);
  return fallen;
}

void PhysicsLab::fixedUpdate() {
  ++steps_;
  const double now = steps_ * Time::fixedDeltaTime();
  for (Humanoid& h : humanoids_) {
    RagdollController* ragdoll = h.ragdoll.get();
    if (!ragdoll) continue;
    // A negative standUpAt means no knockdown is pending.
    if (h.standUpAt >= 0 && now >= h.standUpAt) {
      // It gets up where it lies, not where its agent stood when it fell.
      if (NavMeshAgent* agent = h.agent.get()) agent->warp(flat(ragdoll->muscles()[0].object->transform().position()));
      ragdoll->setPinWeight(1);
      h.standUpAt = -1;
    }
    drive(h);
    const bool standing = isStanding(h);
    // Adds 1 only on the step where a body goes from not standing to standing, so staying up is
    // not counted again.
    standUps_ += standing && !h.wasStanding;
    h.wasStanding = standing;
  }
  // Converts seconds to whole steps: 5 s at a 0.02 s step is 250. At least 1, because it is the
  // divisor of the modulo.
  const int every = std::max(1, static_cast<int>(std::lround(logEvery_ / Time::fixedDeltaTime())));
  if (steps_ % every == 0) {
    std::ostringstream line;
    line << "lab t=" << std::lround(now) << " standing=" << standingCount() << " fallen=" << fallenCount();
    Log::info(line.str());
  }
}

// Returns an index into humanoids_, or -1 when no foe qualifies. Distance is measured on the
// ground plane, and on a tie the earlier entry wins. Foes waiting to stand up are skipped, but one
// that merely stumbled can still be chosen.
int PhysicsLab::nearestFoe(const Humanoid& h, Vec3 pelvis) const {
  int best = -1;
  float bestDistance = 1e9f;
  for (size_t i = 0; i < humanoids_.size(); ++i) {
    const Humanoid& other = humanoids_[i];
    if (other.side == h.side || !other.ragdoll || other.standUpAt >= 0) continue;
    const float d = glm::length(flat(other.ragdoll->muscles()[0].object->transform().position() - pelvis));
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Needs a living ragdoll, which fixedUpdate checks before the call. The foe is chosen anew each
// step, so a walker switches as soon as another is nearer or its own is knocked down.
void PhysicsLab::drive(Humanoid& h) {
  RagdollController& ragdoll = *h.ragdoll;
  NavMeshAgent* agent = h.agent.get();
  Object* pelvisObject = ragdoll.muscles()[0].object.get();
  if (!agent || !pelvisObject) return;
  const Vec3 pelvis = pelvisObject->transform().position();
  const int foe = nearestFoe(h, pelvis);
  const bool down = h.standUpAt >= 0;
  agent->setStopped(down || foe < 0);
  if (foe >= 0 && !down) {
    Humanoid& target = humanoids_[static_cast<size_t>(foe)];
    const Vec3 foePelvis = target.ragdoll->muscles()[0].object->transform().position();
    agent->setDestination(flat(foePelvis));
    const double now = steps_ * Time::fixedDeltaTime();
    // Both tests must pass: within reach and past the pause since the last blow. The pause
    // restarts even if the strike finds no receiver.
    if (glm::length(flat(foePelvis - pelvis)) <= reach_ && now >= h.nextBlow) {
      strike(h, target);
      h.nextBlow = now + Random::range(0.8f, 2.0f);
    }
  }
  const Vec3 velocity = down ? Vec3(0) : agent->velocity();
  if (Animator* animator = h.animator.get()) {
    // The humanoid controller walks while started and not idle, at MoveSpeed times the clip's pace.
    animator->setBool("Start", true);
    animator->setBool("Idle", down || foe < 0 || glm::length(flat(velocity)) < 0.2f);
    // Never below 0.3, so a slow walker's legs keep moving: at walkSpeed_ 1.2, a speed of 0.6
    // gives 0.5, while 0.24 gives 0.3 instead of 0.2.
    animator->setFloat("MoveSpeed", std::max(0.3f, glm::length(flat(velocity)) / walkSpeed_));
  } else {
    animate(h, velocity);
  }
}

// The bones swing through the walk cycle as fast as the agent walks; the agent moves and turns
// the unit object they hang from.
void PhysicsLab::animate(Humanoid& h, Vec3 velocity) {
  RagdollController& ragdoll = *h.ragdoll;
  const float speed = glm::length(flat(velocity));
  // walkSpeed_ is also the distance covered in one cycle: walking at exactly that speed takes one
  // second per cycle. fmod keeps the phase below 1.
  h.phase = std::fmod(h.phase + speed * Time::fixedDeltaTime() / walkSpeed_, 1.0f);
  const auto& rig = ragdoll.rigDesc();
  const std::vector<physics::Pose> pose =
      speed > 0.2f ? ragdoll::walkingPose(rig, physics::Pose{}, h.phase) : ragdoll::standingPose(rig, physics::Pose{});
  const auto& muscles = ragdoll.muscles();
  for (size_t i = 0; i < muscles.size() && i < pose.size(); ++i) {
    Object* bone = muscles[i].bone.get();
    if (!bone) continue;
    const int parent = rig.muscles[i].parent;
    physics::Pose local = pose[i];
    // The poses share one space, but bones are set relative to their parent, so the parent's pose
    // is taken out; the conjugate is the inverse of a unit rotation. A bone without a parent keeps
    // its pose as it is.
    if (parent >= 0) {
      const Quat inverse = glm::conjugate(pose[parent].rotation);
      local = {inverse * (pose[i].position - pose[parent].position), inverse * pose[i].rotation};
    }
    bone->transform().setLocalPosition(local.position);
    bone->transform().setLocalRotation(local.rotation);
  }
}

// A shove to the chest through the muscle's own receiver; some blows knock the foe down.
void PhysicsLab::strike(Humanoid& attacker, Humanoid& target) {
  RagdollController& victim = *target.ragdoll;
  const auto& chest = victim.muscles()[ragdoll::kChest];
  MuscleHit* receiver = chest.object ? chest.object->getComponent<MuscleHit>() : nullptr;
  if (!receiver) return;
  const Vec3 at = chest.object->transform().position();
  // Points from the attacker's pelvis to the victim's chest, levelled so the blow does not lift;
  // almost no distance falls back to +z.
  Vec3 direction = flat(at - attacker.ragdoll->muscles()[0].object->transform().position());
  direction = glm::length(direction) > 1e-4f ? glm::normalize(direction) : Vec3(0, 0, 1);
  receiver->hit(10, direction * Random::range(5000.0f, 20000.0f), at);
  if (Random::value() < knockDownChance_) {
    // With no pin weight the body drops; fixedUpdate restores it once downSeconds_ have passed.
    victim.setPinWeight(0);
    target.standUpAt = steps_ * Time::fixedDeltaTime() + downSeconds_;
  }
}

void PhysicsLab::reflect(TypeBuilder<PhysicsLab>& t) {
  t.field("humanoid", &PhysicsLab::humanoid_)
      .field("redHumanoid", &PhysicsLab::redHumanoid_)
      .field("perSide", &PhysicsLab::perSide_)
      .field("spacing", &PhysicsLab::spacing_)
      .field("startDistance", &PhysicsLab::startDistance_)
      .field("walkSpeed", &PhysicsLab::walkSpeed_)
      .field("reach", &PhysicsLab::reach_)
      .field("knockDownChance", &PhysicsLab::knockDownChance_)
      .field("downSeconds", &PhysicsLab::downSeconds_)
      .field("logEvery", &PhysicsLab::logEvery_);
}
BS_REFLECT(PhysicsLab);

}  // namespace bs
