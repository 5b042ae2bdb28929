#pragma once
// The baseline the ragdoll layer is measured against: the same humanoid bodies, joints, pins and
// springs driven with raw Bullet calls and nothing of the project's.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace rawbench {

struct RawMuscle {
  int parent = -1;
  btTransform bind;   // bone in rig space
  btTransform shape;  // capsule in bone space
  float radius = 0, length = 0, mass = 0;
  btVector3 lower, upper;  // the constraint's own angle limits, rad
  float stiffness = 0;     // N·m/rad
};

struct RawDriveSettings {
  float pinFrequency = 2.0f, pinDampingRatio = 0.8f, maxPinAcceleration = 40, maxTargetSpeed = 8;
  float jointDampingRatio = 0.1f, friction = 0.7f, linearDamping = 0.05f, angularDamping = 0.85f;
};

class RawRagdollWorld {
 public:
  RawRagdollWorld(const std::vector<RawMuscle>& rig, const std::vector<btTransform>& placements,
                  const RawDriveSettings& settings = {});
  ~RawRagdollWorld();

  // Animated bone poses of one ragdoll, one per muscle.
  void setTargets(int ragdoll, const btTransform* bones);
  void step();  // pins, springs and one Bullet step of 0.02 s
  btVector3 pelvisPosition(int ragdoll) const;
  btDiscreteDynamicsWorld& world() { return *world_; }
  // Lets the profiling run put its own world in place of the plain one.
  template <typename World>
  static std::unique_ptr<RawRagdollWorld> withWorld(const std::vector<RawMuscle>& rig,
                                                    const std::vector<btTransform>& placements);

 private:
  struct Joint {
    btGeneric6DofSpring2Constraint* constraint;
    int parent, child;  // flat body indices
    btQuaternion bindRelative;
    btVector3 lower, upper;
    float stiffness;
  };
  RawRagdollWorld(const std::vector<RawMuscle>& rig, const RawDriveSettings& settings,
                  std::unique_ptr<btDiscreteDynamicsWorld> (*makeWorld)(btCollisionDispatcher*, btBroadphaseInterface*,
                                                                         btConstraintSolver*, btCollisionConfiguration*));
  void build(const std::vector<btTransform>& placements);

  std::vector<RawMuscle> rig_;
  RawDriveSettings settings_;
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_{&configuration_};
  // The same broadphase as the project's world: the comparison is of the layers, not of settings.
  bt32BitAxisSweep3 broadphase_{btVector3(-2000, -2000, -2000), btVector3(2000, 2000, 2000), 65536};
  btSequentialImpulseConstraintSolver solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::unique_ptr<btRigidBody> ground_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;  // ragdoll-major
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> constraints_;
  std::vector<Joint> joints_;
  std::vector<btTransform> boneTargets_;
  std::vector<btVector3> targets_, lastTargets_;
  std::vector<float> masses_;
};

std::unique_ptr<btDiscreteDynamicsWorld> makePlainWorld(btCollisionDispatcher*, btBroadphaseInterface*,
                                                        btConstraintSolver*, btCollisionConfiguration*);

template <typename World>
std::unique_ptr<RawRagdollWorld> RawRagdollWorld::withWorld(const std::vector<RawMuscle>& rig,
                                                            const std::vector<btTransform>& placements) {
  auto make = [](btCollisionDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                 btCollisionConfiguration* c) -> std::unique_ptr<btDiscreteDynamicsWorld> {
    return std::make_unique<World>(d, b, s, c);
  };
  std::unique_ptr<RawRagdollWorld> raw(new RawRagdollWorld(rig, RawDriveSettings{}, make));
  raw->build(placements);
  return raw;
}

}  // namespace rawbench
