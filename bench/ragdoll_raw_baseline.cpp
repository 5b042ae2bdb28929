/*
 * Builds a Bullet world holding a static ground and one capsule ragdoll per placement, then drives
 * the ragdolls towards target poses. Construction creates the world first and adds the bodies and
 * joints afterwards. The caller passes in bone poses, and each step turns them into a capped force
 * per body and a spring angle per joint before Bullet advances. Per-bone arrays are flat: bone i
 * of ragdoll r sits at r * rig size + i.
 */
#include "ragdoll_raw_baseline.h"

#include <algorithm>
#include <cmath>

namespace rawbench {

namespace {

// A ragdoll's own bodies never collide with each other (user index = ragdoll, -1 for the ground).
struct SameRagdollFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    const int ra = static_cast<btCollisionObject*>(a->m_clientObject)->getUserIndex();
    const int rb = static_cast<btCollisionObject*>(b->m_clientObject)->getUserIndex();
    // The ground's -1 must not count as a ragdoll, hence the sign test.
    if (ra >= 0 && ra == rb) return false;
    // An installed callback replaces Bullet's own group and mask test, so it is repeated here.
    return (a->m_collisionFilterGroup & b->m_collisionFilterMask) && (b->m_collisionFilterGroup & a->m_collisionFilterMask);
  }
};

// The angles btGeneric6DofSpring2Constraint (RO_XYZ) reads: the XYZ decomposition of r transposed.
btVector3 constraintAngles(const btMatrix3x3& r) {
  const btScalar sy = std::clamp(r[2][0], btScalar(-1), btScalar(1));
  // Near ±1 the arguments of both outer atan2 calls shrink to zero, so Z is fixed at 0 and X
  // carries the whole remaining turn.
  if (sy < btScalar(0.99999)) {
    if (sy > btScalar(-0.99999)) return {btAtan2(-r[2][1], r[2][2]), btAsin(sy), btAtan2(-r[1][0], r[0][0])};
    return {-btAtan2(r[0][1], r[1][1]), -SIMD_HALF_PI, 0};
  }
  return {btAtan2(r[0][1], r[1][1]), SIMD_HALF_PI, 0};
}

// Comparing squares skips the root for short vectors, and a zero vector returns before the
// division. Length 5 with a limit of 2 is scaled by 0.4.
btVector3 clampLength(const btVector3& v, float maxLength) {
  const btScalar l2 = v.length2();
  return l2 <= maxLength * maxLength ? v : v * (maxLength / std::sqrt(l2));
}

}  // namespace

std::unique_ptr<btDiscreteDynamicsWorld> makePlainWorld(btCollisionDispatcher* d, btBroadphaseInterface* b,
                                                        btConstraintSolver* s, btCollisionConfiguration* c) {
  return std::make_unique<btDiscreteDynamicsWorld>(d, b, s, c);
}

RawRagdollWorld::RawRagdollWorld(const std::vector<RawMuscle>& rig, const std::vector<btTransform>& placements,
                                 const RawDriveSettings& settings)
    : RawRagdollWorld(rig, settings, &makePlainWorld) {
  build(placements);
}

// Leaves the world empty: build() must follow. The factory lets a derived world class get the same
// setup.
RawRagdollWorld::RawRagdollWorld(const std::vector<RawMuscle>& rig, const RawDriveSettings& settings,
                                 std::unique_ptr<btDiscreteDynamicsWorld> (*makeWorld)(
                                     btCollisionDispatcher*, btBroadphaseInterface*, btConstraintSolver*,
                                     btCollisionConfiguration*))
    : rig_(rig), settings_(settings) {
  world_ = makeWorld(&dispatcher_, &broadphase_, &solver_, &configuration_);
  filter_ = std::make_unique<SameRagdollFilter>();
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  world_->setGravity(btVector3(0, -9.81f, 0));
  world_->getSolverInfo().m_numIterations = 10;
  world_->getSolverInfo().m_splitImpulse = 1;
  world_->getSolverInfo().m_solverMode |= SOLVER_USE_WARMSTARTING;
}

void RawRagdollWorld::build(const std::vector<btTransform>& placements) {
  const int m = static_cast<int>(rig_.size());
  auto groundShape = std::make_unique<btBoxShape>(btVector3(100, 1, 100));
  btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, groundShape.get());
  // Half height 1 centred at y = -1 puts the walking surface at y = 0.
  groundInfo.m_startWorldTransform.setOrigin(btVector3(0, -1, 0));
  groundInfo.m_friction = 0.8f;
  ground_ = std::make_unique<btRigidBody>(groundInfo);
  ground_->setUserIndex(-1);
  world_->addRigidBody(ground_.get());
  shapes_.push_back(std::move(groundShape));
  // Bullet's capsule height excludes the two caps: length 0.4 with radius 0.05 gives 0.3. A bone
  // shorter than its caps becomes a sphere. All ragdolls share these shapes.
  for (const RawMuscle& muscle : rig_)
    shapes_.push_back(std::make_unique<btCapsuleShape>(muscle.radius, std::max(0.0f, muscle.length - 2 * muscle.radius)));
  for (size_t r = 0; r < placements.size(); ++r) {
    for (int i = 0; i < m; ++i) {
      const RawMuscle& muscle = rig_[i];
      btCollisionShape& shape = *shapes_[1 + i];  // after the ground's
      btVector3 inertia;
      shape.calculateLocalInertia(muscle.mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(muscle.mass, nullptr, &shape, inertia);
      // A Bullet body's origin is its centre of mass, so the body sits at the capsule's frame, not
      // the bone's.
      info.m_startWorldTransform = placements[r] * muscle.bind * muscle.shape;
      info.m_friction = settings_.friction;
      info.m_linearDamping = settings_.linearDamping;
      info.m_angularDamping = settings_.angularDamping;
      auto body = std::make_unique<btRigidBody>(info);
      body->setUserIndex(static_cast<int>(r));
      // Applying a force does not wake a sleeping body, so a sleeping one would ignore its pin.
      body->setActivationState(DISABLE_DEACTIVATION);
      // Sweeping starts once a body moves more than its radius in one step: for 0.05 m at 0.02 s,
      // above 2.5 m/s.
      body->setCcdMotionThreshold(muscle.radius);
      body->setCcdSweptSphereRadius(muscle.radius * 0.8f);
      world_->addRigidBody(body.get());
      boneTargets_.push_back(placements[r] * muscle.bind);
      targets_.push_back(info.m_startWorldTransform.getOrigin());
      masses_.push_back(muscle.mass);
      bodies_.push_back(std::move(body));
    }
    const int base = static_cast<int>(r) * m;
    for (int i = 1; i < m; ++i) {
      const RawMuscle& child = rig_[i];
      const RawMuscle& parent = rig_[child.parent];
      // Both frames describe the child's bone origin in the bind pose, each seen from its own
      // body, so they coincide there and all joint angles read zero.
      const btTransform inParent = (parent.bind * parent.shape).inverse() * child.bind;
      const btTransform inChild = (child.bind * child.shape).inverse() * child.bind;
      auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*bodies_[base + child.parent], *bodies_[base + i],
                                                                inParent, inChild, RO_XYZ);
      c->setLinearLowerLimit(btVector3(0, 0, 0));
      c->setLinearUpperLimit(btVector3(0, 0, 0));
      c->setAngularLowerLimit(child.lower);
      c->setAngularUpperLimit(child.upper);
      // Axes 0 to 2 are linear and locked by the equal limits; 3 to 5 are the angular ones.
      for (int axis = 3; axis < 6; ++axis) c->enableSpring(axis, true);
      world_->addConstraint(c.get(), true);
      joints_.push_back({c.get(), base + child.parent, base + i,
                         child.bind.getRotation().inverse() * parent.bind.getRotation(), child.lower, child.upper,
                         child.stiffness});
      constraints_.push_back(std::move(c));
    }
  }
  // Equal arrays make the first target velocity zero unless the targets are moved before the first
  // step.
  lastTargets_ = targets_;
}

// The world holds only raw pointers, so everything is taken out before its owners free it,
// constraints ahead of the bodies they refer to.
RawRagdollWorld::~RawRagdollWorld() {
  for (auto& c : constraints_) world_->removeConstraint(c.get());
  for (auto& b : bodies_) world_->removeRigidBody(b.get());
  world_->removeRigidBody(ground_.get());
}

// Expects one world transform per rig entry and a valid ragdoll index; neither is checked. Targets
// persist until replaced.
void RawRagdollWorld::setTargets(int ragdoll, const btTransform* bones) {
  const int m = static_cast<int>(rig_.size());
  for (int i = 0; i < m; ++i) {
    boneTargets_[ragdoll * m + i] = bones[i];
    targets_[ragdoll * m + i] = bones[i] * rig_[i].shape.getOrigin();
  }
}

void RawRagdollWorld::step() {
  const float dt = 0.02f;
  const float omega = 6.28318530718f * settings_.pinFrequency;
  // Spring and damper gains per unit mass: 1 Hz with damping ratio 1 gives kp ≈ 39.5 and kd ≈
  // 12.6.
  const float kp = omega * omega, kd = 2 * settings_.pinDampingRatio * omega;
  const btVector3 gravity = world_->getGravity();
  const size_t count = targets_.size();
  for (size_t i = 0; i < count; ++i) {
    btRigidBody& body = *bodies_[i];
    // The cap tames jumps: a target moved 1 m in one step would read as 50 m/s.
    const btVector3 targetVelocity = clampLength((targets_[i] - lastTargets_[i]) / dt, settings_.maxTargetSpeed);
    lastTargets_[i] = targets_[i];
    const btVector3 pull = clampLength(kp * (targets_[i] - body.getCenterOfMassPosition()) +
                                           kd * (targetVelocity - body.getLinearVelocity()),
                                       settings_.maxPinAcceleration);
    // Subtracting gravity cancels what Bullet adds, outside the pin's cap. Bullet clears forces
    // after stepping, so this is reapplied each time.
    body.applyCentralForce((pull - gravity) * masses_[i]);
  }
  for (Joint& joint : joints_) {
    // In the bind pose the two factors cancel to identity, giving zero angles.
    const btQuaternion reading = joint.bindRelative * (boneTargets_[joint.parent].getRotation().inverse() *
                                                       boneTargets_[joint.child].getRotation());
    const btVector3 angles = constraintAngles(btMatrix3x3(reading));
    for (int axis = 0; axis < 3; ++axis) {
      // Clamping keeps the spring from pushing against a joint limit.
      joint.constraint->setEquilibriumPoint(3 + axis, std::clamp(angles[axis], joint.lower[axis], joint.upper[axis]));
      joint.constraint->setStiffness(3 + axis, joint.stiffness, true);
      joint.constraint->setDamping(3 + axis, joint.stiffness * settings_.jointDampingRatio, true);
    }
  }
  // With the step equal to the fixed step, Bullet runs exactly one substep, without interpolation.
  world_->stepSimulation(dt, 1, dt);
}

// Reads the body of rig entry 0, at its centre of mass rather than its bone origin.
btVector3 RawRagdollWorld::pelvisPosition(int ragdoll) const {
  return bodies_[ragdoll * rig_.size()]->getCenterOfMassPosition();
}

}  // namespace rawbench
