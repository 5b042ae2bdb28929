#include "platform/ragdoll/ragdoll.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/ragdoll/detail/joint_angles.h"

namespace bs::ragdoll {

using physics::detail::toBt;
using physics::detail::toGlm;

namespace {

constexpr float kTwoPi = 6.28318530718f;

Pose compose(const Pose& a, const Pose& b) {
  return {a.position + a.rotation * b.position, a.rotation * b.rotation};
}

Pose inverse(const Pose& p) {
  const Quat inv = glm::conjugate(p.rotation);
  return {inv * -p.position, inv};
}

btTransform toTransform(const Pose& p) { return btTransform(toBt(p.rotation), toBt(p.position)); }

Vec3 clampLength(Vec3 v, float maxLength) {
  const float length2 = glm::dot(v, v);
  if (length2 <= maxLength * maxLength) return v;
  return v * (maxLength / std::sqrt(length2));
}

}  // namespace

struct Ragdoll::Joint {
  std::unique_ptr<btGeneric6DofSpring2Constraint> constraint;
  int parent = 0;
  int child = 0;
  Quat bindRelative{1, 0, 0, 0};  // child bind⁻¹ · parent bind: the joint's reading at the bind pose
  btVector3 lower, upper;         // the constraint's own angle limits
  float stiffness = 0;
};

Ragdoll::Ragdoll(physics::PhysicsWorld& world, const RigDesc& desc, const Pose& placement,
                 const RigSettings& settings)
    : world_(world), desc_(desc), settings_(settings) {
  assert(!desc_.muscles.empty() && desc_.muscles[0].parent < 0);
  const size_t n = desc_.muscles.size();
  boneTargets_.resize(n);
  for (size_t i = 0; i < n; ++i) boneTargets_[i] = compose(placement, desc_.muscles[i].bind);
  bodyTargetPositions_.resize(n);
  for (size_t i = 0; i < n; ++i) bodyTargetPositions_[i] = bodyTargetOf(static_cast<int>(i)).position;
  lastBodyTargetPositions_ = bodyTargetPositions_;
  musclePin_.assign(n, 1.0f);
  holdSeconds_.assign(n, 0.0f);
  createMuscles(placement);
  createJoints();
  world_.addStepListener(this);
}

Ragdoll::~Ragdoll() {
  world_.removeStepListener(this);
  for (auto& joint : joints_) world_.bullet().removeConstraint(joint->constraint.get());
  for (physics::BodyId body : bodies_) world_.destroyCollider(world_.colliderOf(body));
}

void Ragdoll::createMuscles(const Pose& placement) {
  const uint32_t group = group_ = world_.newCollisionGroup();
  for (const MuscleDesc& muscle : desc_.muscles) {
    physics::ColliderDesc collider;
    collider.shape = physics::Shape::capsule(muscle.radius, muscle.length);
    collider.pose = compose(compose(placement, muscle.bind), muscle.shape);
    collider.layer = settings_.layer;
    collider.friction = settings_.friction;
    collider.group = group;  // a ragdoll never collides with itself: its joints hold it together
    // Weapons and arrows read the contacts they make with a muscle; the muscle's side never does.
    collider.readsTriggerContacts = false;
    physics::BodyDesc body;
    body.mass = muscle.mass;
    body.linearDamping = settings_.linearDamping;
    body.angularDamping = settings_.angularDamping;
    body.canSleep = false;
    bodies_.push_back(world_.createBody(collider, body));
    masses_.push_back(muscle.mass);
    totalMass_ += muscle.mass;
    // A hard hit moves a forearm farther than its thickness in one step: sweep it, or it tunnels
    // through thin ground.
    btRigidBody& bullet = *world_.bulletBody(bodies_.back());
    bullet.setCcdMotionThreshold(muscle.radius);
    bullet.setCcdSweptSphereRadius(muscle.radius * 0.8f);
  }
}

void Ragdoll::createJoints() {
  for (size_t i = 1; i < desc_.muscles.size(); ++i) {
    const MuscleDesc& child = desc_.muscles[i];
    assert(child.parent >= 0 && static_cast<size_t>(child.parent) < i);
    const MuscleDesc& parent = desc_.muscles[child.parent];
    // Joint frames come from the bind pose: the joint sits at the child bone's origin with the
    // child bone's axes, so every angle reads 0 at bind and the limits never straddle the wrap.
    const Pose parentBody = compose(parent.bind, parent.shape);
    const Pose childBody = compose(child.bind, child.shape);
    const btTransform inParent = toTransform(compose(inverse(parentBody), child.bind));
    const btTransform inChild = toTransform(compose(inverse(childBody), child.bind));
    auto joint = std::make_unique<Joint>();
    joint->parent = child.parent;
    joint->child = static_cast<int>(i);
    joint->bindRelative = glm::conjugate(child.bind.rotation) * parent.bind.rotation;
    joint->stiffness = child.stiffness;
    detail::constraintLimits(child.limits.min, child.limits.max, joint->lower, joint->upper);
    btRigidBody& a = *world_.bulletBody(bodies_[child.parent]);
    btRigidBody& b = *world_.bulletBody(bodies_[i]);
    joint->constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, inParent, inChild, RO_XYZ);
    btGeneric6DofSpring2Constraint& c = *joint->constraint;
    c.setLinearLowerLimit(btVector3(0, 0, 0));
    c.setLinearUpperLimit(btVector3(0, 0, 0));
    c.setAngularLowerLimit(joint->lower);
    c.setAngularUpperLimit(joint->upper);
    for (int axis = 3; axis < 6; ++axis) c.enableSpring(axis, true);
    world_.bullet().addConstraint(&c, true);
    joints_.push_back(std::move(joint));
  }
  driveJoints();
}

// ---- controls ---------------------------------------------------------------------------------

void Ragdoll::setTargets(std::span<const Pose> bonePoses) {
  assert(bonePoses.size() == boneTargets_.size());
  std::copy(bonePoses.begin(), bonePoses.end(), boneTargets_.begin());
  for (int i = 0; i < muscleCount(); ++i) bodyTargetPositions_[i] = bodyTargetOf(i).position;
}

void Ragdoll::setMode(RagdollMode mode) {
  if (mode == mode_ || dead_) return;
  mode_ = mode;
  const bool kinematic = mode == RagdollMode::kinematic;
  // Muscles placed on the animation need no joints between them: the solver skips them.
  for (auto& joint : joints_) joint->constraint->setEnabled(!kinematic);
  // Bullet keeps a kinematic body's velocity from its last sweep: a muscle that turns dynamic
  // goes on moving as it moved, with no jolt.
  for (physics::BodyId body : bodies_) world_.setKinematic(body, kinematic);
  if (kinematic) driveKinematic();
}

void Ragdoll::setPinWeight(float weight) {
  if (!dead_) pinWeight_ = std::clamp(weight, 0.0f, 1.0f);
}

void Ragdoll::setMuscleStrength(float strength) { muscleStrength_ = std::max(0.0f, strength); }

// A hit moves the whole body rather than the struck muscle alone: the joints would have to pass a
// limb's share on, and a hard blow would pull the limb out of its joint before they did.
void Ragdoll::hit(int muscle, float unpin, Vec3 force, Vec3 position) {
  if (muscle < 0 || muscle >= muscleCount() || mode_ == RagdollMode::kinematic) return;
  if (!std::isfinite(unpin) || !std::isfinite(force.x + force.y + force.z + position.x + position.y + position.z)) {
    Log::warning("ragdoll: a hit with a non-finite unpin, force or position was ignored");
    return;
  }
  if (!dead_ && unpin > 0) {
    musclePin_[muscle] = std::max(0.0f, musclePin_[muscle] - unpin);
    holdSeconds_[muscle] = std::max(holdSeconds_[muscle], settings_.hitHoldSeconds);
  }
  const float dt = physics::kFixedStep;
  const Vec3 impulse = force * settings_.hitForceScale * dt;
  const Vec3 local = clampLength(impulse, masses_[muscle] * settings_.localHitSpeed);
  Vec3 shared = (impulse - local) / totalMass_;  // every muscle's change of speed
  if (unpin >= 1 && glm::length(shared) >= settings_.knockDownSpeed) {
    knockDownLeft_ = settings_.knockDownSeconds;
    std::fill(musclePin_.begin(), musclePin_.end(), 0.0f);
    std::fill(holdSeconds_.begin(), holdSeconds_.end(), settings_.knockDownSeconds);
    shared = throwVelocity(shared);
  }
  // No hit may send a muscle faster than the speed guard: the step would carry it through walls.
  shared = clampLength(shared, settings_.maxMuscleSpeed);
  world_.addForceAtPosition(bodies_[muscle], local / dt, position);
  for (int i = 0; i < muscleCount(); ++i) world_.addForce(bodies_[i], shared * masses_[i] / dt);
}

// A shove along the ground only slides a body over it until friction stops it; thrown, it leaves
// the ground at throwElevation at least, with the same speed.
Vec3 Ragdoll::throwVelocity(Vec3 velocity) const {
  const float speed = glm::length(velocity);
  const float across = std::hypot(velocity.x, velocity.z);
  const float lowest = glm::radians(settings_.throwElevation);
  if (speed <= 0 || std::atan2(velocity.y, across) >= lowest) return velocity;
  const Vec3 way = across > 0 ? Vec3(velocity.x, 0, velocity.z) / across : Vec3(0.0f);
  return (way * std::cos(lowest) + Vec3(0, std::sin(lowest), 0)) * speed;
}

void Ragdoll::kill(const KillSettings& settings) {
  if (dead_) return;
  setMode(RagdollMode::active);
  dead_ = true;
  killSettings_ = settings;
  deadSeconds_ = 0;
  spreadAtDeath_ = settings_.limpMuscleWeight + (1 - settings_.limpMuscleWeight) * pinWeight_;
  pinWeight_ = 0;
  // A body that no longer fights may come to rest: Bullet then leaves it out of the step.
  for (physics::BodyId body : bodies_) world_.setCanSleep(body, true);
}

bool Ragdoll::isSettled() const {
  if (!dead_ || deadSeconds_ < killSettings_.fadeSeconds) return false;
  if (deadSeconds_ >= kMaxSettleSeconds) return true;
  return std::all_of(bodies_.begin(), bodies_.end(), [&](physics::BodyId b) { return world_.isSleeping(b); });
}

void Ragdoll::freeze() {
  if (frozen_) return;
  frozen_ = true;
  for (auto& joint : joints_) world_.bullet().removeConstraint(joint->constraint.get());
}

// ---- queries ----------------------------------------------------------------------------------

physics::ColliderId Ragdoll::muscleCollider(int muscle) const { return world_.colliderOf(bodies_[muscle]); }

int Ragdoll::muscleIndexOf(physics::ColliderId collider) const {
  const physics::BodyId body = world_.bodyOf(collider);
  if (!body) return -1;
  const auto it = std::find(bodies_.begin(), bodies_.end(), body);
  return it == bodies_.end() ? -1 : static_cast<int>(it - bodies_.begin());
}

Pose Ragdoll::musclePose(int muscle) const { return world_.pose(muscleCollider(muscle)); }

Pose Ragdoll::bonePose(int muscle) const {
  return compose(musclePose(muscle), inverse(desc_.muscles[muscle].shape));
}

float Ragdoll::poseError() const {
  float worst = 0;
  for (int i = 0; i < muscleCount(); ++i) worst = std::max(worst, glm::distance(musclePose(i).position, bodyTargetPositions_[i]));
  return worst;
}

float Ragdoll::jointSeparation() const {
  float worst = 0;
  for (const auto& joint : joints_) {
    const btGeneric6DofSpring2Constraint& c = *joint->constraint;
    const btVector3 onParent = c.getRigidBodyA().getCenterOfMassTransform() * c.getFrameOffsetA().getOrigin();
    const btVector3 onChild = c.getRigidBodyB().getCenterOfMassTransform() * c.getFrameOffsetB().getOrigin();
    worst = std::max(worst, static_cast<float>(onParent.distance(onChild)));
  }
  return worst;
}

Pose Ragdoll::bodyTargetOf(int muscle) const { return compose(boneTargets_[muscle], desc_.muscles[muscle].shape); }

// ---- the drive, once per step -----------------------------------------------------------------

void Ragdoll::beforeStep() {
  if (frozen_) return;
  const float dt = physics::kFixedStep;
  if (mode_ == RagdollMode::kinematic) {
    driveKinematic();
    return;
  }
  if (dead_) deadSeconds_ += dt;
  relaxHits(dt);
  drivePins(dt);
  driveJoints();
}

void Ragdoll::afterStep() {
  if (frozen_ || !guardMotion()) return;
  ++recoveries_;
  recoveredInStep_ = true;
  resetToTargets();
}

// The log is shared by every ragdoll of the world: it hears of a recovery one ragdoll at a time.
void Ragdoll::afterStepInOrder() {
  if (!recoveredInStep_) return;
  recoveredInStep_ = false;
  Log::error("ragdoll: a muscle's motion became non-finite; the ragdoll was put back on its animation");
}

void Ragdoll::driveKinematic() {
  for (int i = 0; i < muscleCount(); ++i) world_.moveKinematic(bodies_[i], bodyTargetOf(i));
  lastBodyTargetPositions_ = bodyTargetPositions_;
}

void Ragdoll::relaxHits(float dt) {
  if (knockDownLeft_ > 0) knockDownLeft_ -= dt;
  for (int i = 0; i < muscleCount(); ++i) {
    if (holdSeconds_[i] > 0) holdSeconds_[i] -= dt;
    else musclePin_[i] = std::min(1.0f, musclePin_[i] + settings_.pinRegainPerSecond * dt);
  }
}

// Each muscle is pulled toward its bone by a damped spring on its centre of mass, scaled by its
// mass so that every muscle answers alike, with its weight carried while pinned.
void Ragdoll::drivePins(float dt) {
  const float omega = kTwoPi * settings_.pinFrequency;
  const float stiffness = omega * omega;
  const float damping = 2 * settings_.pinDampingRatio * omega;
  const btVector3 gravity = world_.bullet().getGravity();
  for (int i = 0; i < muscleCount(); ++i) {
    const Vec3 target = bodyTargetPositions_[i];
    const Vec3 targetVelocity = clampLength((target - lastBodyTargetPositions_[i]) / dt, settings_.maxTargetSpeed);
    lastBodyTargetPositions_[i] = target;
    const float weight = pinWeight_ * musclePin_[i];
    if (weight <= 0) continue;
    btRigidBody* body = world_.bulletBody(bodies_[i]);
    if (!body) continue;
    const Vec3 position = toGlm(body->getCenterOfMassPosition());
    const Vec3 velocity = toGlm(body->getLinearVelocity());
    const Vec3 pull = clampLength(stiffness * (target - position) + damping * (targetVelocity - velocity),
                                  settings_.maxPinAcceleration);
    body->applyCentralForce((toBt(pull) - gravity) * (masses_[i] * weight));
  }
}

// The joint springs hold the animated angle between each child bone and its parent.
void Ragdoll::driveJoints() {
  float spread = settings_.limpMuscleWeight + (1 - settings_.limpMuscleWeight) * pinWeight_;
  if (dead_) {
    const float t = killSettings_.fadeSeconds > 0 ? std::min(1.0f, deadSeconds_ / killSettings_.fadeSeconds) : 1.0f;
    spread = spreadAtDeath_ + (killSettings_.deadMuscleWeight - spreadAtDeath_) * t;
  }
  for (auto& joint : joints_) {
    const Quat parentTarget = boneTargets_[joint->parent].rotation;
    const Quat childTarget = boneTargets_[joint->child].rotation;
    const Quat reading = joint->bindRelative * (glm::conjugate(parentTarget) * childTarget);
    const btVector3 angles = detail::constraintAngles(btMatrix3x3(toBt(reading)));
    const float k = joint->stiffness * muscleStrength_ * spread * musclePin_[joint->child];
    btGeneric6DofSpring2Constraint& c = *joint->constraint;
    for (int axis = 0; axis < 3; ++axis) {
      c.setEquilibriumPoint(3 + axis, std::clamp(angles[axis], joint->lower[axis], joint->upper[axis]));
      c.setStiffness(3 + axis, k, true);
      c.setDamping(3 + axis, k * settings_.jointDampingRatio, true);
    }
  }
}

// True when a muscle went non-finite. Also slows any muscle past the speed guard.
bool Ragdoll::guardMotion() {
  const float maxSpeed = settings_.maxMuscleSpeed;
  for (physics::BodyId id : bodies_) {
    btRigidBody* body = world_.bulletBody(id);
    if (!body) continue;
    const btTransform& t = body->getWorldTransform();
    const btVector3 v = body->getLinearVelocity();
    if (!physics::detail::isFinite(t.getOrigin()) || !physics::detail::isFinite(v) ||
        !physics::detail::isFinite(body->getAngularVelocity()) || !std::isfinite(t.getRotation().w()))
      return true;
    if (v.length2() > maxSpeed * maxSpeed) body->setLinearVelocity(v * (maxSpeed / v.length()));
  }
  return false;
}

void Ragdoll::resetToTargets() {
  for (int i = 0; i < muscleCount(); ++i) {
    btRigidBody* body = world_.bulletBody(bodies_[i]);
    if (!body) continue;
    const btTransform t = toTransform(bodyTargetOf(i));
    body->setWorldTransform(t);
    body->setInterpolationWorldTransform(t);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
  }
  lastBodyTargetPositions_ = bodyTargetPositions_;
}

}  // namespace bs::ragdoll
