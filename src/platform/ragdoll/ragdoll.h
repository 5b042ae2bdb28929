#pragma once
// An active ragdoll: muscles (capsule rigid bodies on layer 9, joined by limited sprung joints)
// that follow the animated bone poses they are given every step. Pins pull each muscle toward its
// bone (pin weight 0: the body no longer follows and falls limp; 1: it follows the animation);
// joint springs hold the animated joint angles (muscle strength). A hit loosens one muscle for a
// moment and pushes it; kill leaves the body limp for good.
//
// The rig acts inside PhysicsWorld::step (right before and after Bullet's step) and must be
// destroyed before its world.
#include <memory>
#include <span>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/ragdoll/rig_desc.h"

class btGeneric6DofSpring2Constraint;
class btRigidBody;

namespace bs::ragdoll {

enum class RagdollMode {
  active,     // muscles are dynamic bodies driven toward the animation
  kinematic,  // muscles are placed exactly on the animation and push what they meet
};

struct RigSettings {
  float pinFrequency = 2.0f;       // Hz of the pin's spring toward the bone
  float pinDampingRatio = 0.8f;    // 1 = critically damped
  float maxPinAcceleration = 40;   // m/s², before gravity compensation
  float maxTargetSpeed = 8;        // m/s; faster animated bones are followed at this speed
  float limpMuscleWeight = 0.1f;   // share of joint strength kept at pin weight 0
  float jointDampingRatio = 0.1f;  // joint damping = ratio × stiffness
  float hitHoldSeconds = 0.3f;     // a struck muscle stays loose this long ...
  float pinRegainPerSecond = 2.0f; // ... then its pin comes back at this rate (per second)
  float hitForceScale = 1.0f;      // hit forces are multiplied by this before they act
  float localHitSpeed = 2.0f;      // m/s; the struck muscle takes at most this much of a hit itself
  float knockDownSpeed = 2.5f;     // m/s; a loosening hit that moves the whole body this fast throws it
  float knockDownSeconds = 1.0f;   // every pin lets go this long when the body is thrown ...
  float throwElevation = 40.0f;    // ... and the throw leaves the ground at least this steeply (degrees)
  float maxMuscleSpeed = 30.0f;    // m/s; faster muscles are slowed to it (a guard, never reached in play)
  float friction = 0.7f;
  float linearDamping = 0.05f;
  float angularDamping = 0.85f;
  int layer = physics::kRagdollLayer;
};

// How a ragdoll dies: its pins let go at once and its joints fade to `deadMuscleWeight` of their
// strength over `fadeSeconds`.
struct KillSettings {
  float fadeSeconds = 0.5f;
  float deadMuscleWeight = 0.02f;
};

class Ragdoll final : physics::StepListener {
 public:
  // Builds the muscles at `placement` × each bone's bind pose, standing still, in active mode.
  Ragdoll(physics::PhysicsWorld& world, const RigDesc& desc, const Pose& placement, const RigSettings& settings = {});
  ~Ragdoll() override;
  Ragdoll(const Ragdoll&) = delete;
  Ragdoll& operator=(const Ragdoll&) = delete;

  // World poses of the animated bones for the coming steps, one per muscle in muscle order.
  // They stay in force until the next call.
  void setTargets(std::span<const Pose> bonePoses);
  const std::vector<Pose>& targets() const { return boneTargets_; }

  RagdollMode mode() const { return mode_; }
  void setMode(RagdollMode mode);
  float pinWeight() const { return pinWeight_; }
  void setPinWeight(float weight);  // [0, 1]; ignored once dead
  float muscleStrength() const { return muscleStrength_; }
  void setMuscleStrength(float strength);  // >= 0, scales every joint spring

  // Loosens `muscle` by `unpin` (1 or more: fully, for hitHoldSeconds, then it ramps back) and
  // pushes the body with `force` (N, over the next step) at the world point `position`: the
  // struck muscle takes up to localHitSpeed of it (the flinch), the whole body shares the rest
  // (its pins soon take a small rest back). A hit that loosens fully and leaves the body
  // knockDownSpeed or more throws it (see knockedDown). A kinematic rig ignores hits; a dead one
  // is still pushed.
  void hit(int muscle, float unpin, Vec3 force, Vec3 position);
  // Thrown by a hit lately: every pin is let go until the body has flown and landed.
  bool knockedDown() const { return knockDownLeft_ > 0; }
  // Limp for good: the pins let go, the joints fade, and the muscles may fall asleep.
  void kill(const KillSettings& settings = {});
  bool isDead() const { return dead_; }
  // Dead, faded and lying still (every muscle asleep), or dead for kMaxSettleSeconds: the body
  // is done moving and its owner may freeze it.
  bool isSettled() const;
  // Takes the joints out of the world and stops the drive for good; the muscles stay where they
  // lie (their owner takes their colliders out of the world).
  void freeze();
  bool isFrozen() const { return frozen_; }
  static constexpr float kMaxSettleSeconds = 8.0f;

  int muscleCount() const { return static_cast<int>(bodies_.size()); }
  const MuscleDesc& muscleDesc(int muscle) const { return desc_.muscles[muscle]; }
  physics::BodyId muscleBody(int muscle) const { return bodies_[muscle]; }
  physics::ColliderId muscleCollider(int muscle) const;
  int muscleIndexOf(physics::ColliderId collider) const;  // -1 when not one of this rig's
  // The collision group of the muscles: a collider given it never meets them.
  uint32_t collisionGroup() const { return group_; }
  Pose musclePose(int muscle) const;  // the capsule's pose
  Pose bonePose(int muscle) const;    // where the muscle puts its bone
  // How far the farthest muscle's centre is from where the animation wants it (m).
  float poseError() const;
  // How far the farthest joint has come apart (m): the distance between its anchor on the parent
  // muscle and its anchor on the child, which the locked linear axes hold at 0. What a cheaper
  // solver gives up first.
  float jointSeparation() const;
  float musclePin(int muscle) const { return musclePin_[muscle]; }  // 1 unless struck lately
  // Set once a muscle's motion turned non-finite and the rig was put back on its targets.
  int recoveries() const { return recoveries_; }
  physics::PhysicsWorld& world() const { return world_; }

 private:
  struct Joint;

  // The drive and the guard run beside other ragdolls' on the world's workers: they touch this
  // rig's own muscles and joints only.
  void beforeStep() override;
  void afterStep() override;
  void afterStepInOrder() override;
  void createMuscles(const Pose& placement);
  void createJoints();
  void driveKinematic();
  void drivePins(float dt);
  void driveJoints();
  void relaxHits(float dt);
  Vec3 throwVelocity(Vec3 velocity) const;
  bool guardMotion();
  void resetToTargets();
  Pose bodyTargetOf(int muscle) const;

  physics::PhysicsWorld& world_;
  RigDesc desc_;
  RigSettings settings_;
  RagdollMode mode_ = RagdollMode::active;
  float pinWeight_ = 1.0f;
  float muscleStrength_ = 1.0f;
  bool dead_ = false;
  bool frozen_ = false;
  KillSettings killSettings_;
  float deadSeconds_ = 0.0f;
  float spreadAtDeath_ = 1.0f;
  float knockDownLeft_ = 0.0f;  // seconds
  float totalMass_ = 0.0f;
  int recoveries_ = 0;
  bool recoveredInStep_ = false;  // told to the log after the step
  uint32_t group_ = 0;

  // Per muscle, packed: the drive walks these every step.
  std::vector<physics::BodyId> bodies_;
  std::vector<Pose> boneTargets_;
  std::vector<Vec3> bodyTargetPositions_;
  std::vector<Vec3> lastBodyTargetPositions_;
  std::vector<float> masses_;
  std::vector<float> musclePin_;
  std::vector<float> holdSeconds_;
  std::vector<std::unique_ptr<Joint>> joints_;  // joint i joins muscle i + 1 to its parent
};

}  // namespace bs::ragdoll
