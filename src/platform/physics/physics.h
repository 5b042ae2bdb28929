#pragma once
// Physics in the engine loop. The subsystem owns the physics world and, in every fixed step:
// pushes the poses of static and kinematic colliders (and of bodies that game code moved) into
// the world, steps it, pulls every dynamic body's pose back into its object, and then hands out
// the trigger contacts that began: each side's object (and, for a collider on a child of a body,
// the body's object too) receives onTriggerEnter with the other collider, in the creation order
// of the receiving colliders.
//
// Queries answer with Collider components; a result is valid for the current call only (keep a
// Ref<Collider> across frames).
#include <limits>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace bs {

class WorkerPool;

using physics::LayerMask;

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

class Physics : public Subsystem {
 public:
  physics::PhysicsWorld& world() { return *world_; }

  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The first collider (triggers included) along the ray within maxDistance on the mask's layers.
  static std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                           LayerMask mask = physics::kDefaultRaycastLayers);
  static std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfinity,
                                           LayerMask mask = physics::kDefaultRaycastLayers);
  // Every collider meeting the sphere, in the colliders' creation order.
  static std::vector<Collider*> overlapSphere(Vec3 center, float radius, LayerMask mask = physics::kAllLayers);
  // Switches collisions between two layers off (ignore) or back on; both orders at once.
  static void ignoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool getIgnoreLayerCollision(int layerA, int layerB);
  // Every layer pair collides again (tests, a fresh program).
  static void resetLayerCollisions();

  // The triangles of every enabled static, solid collider (boxes and meshes), in world space:
  // the ground a navmesh is built from.
  static physics::TriangleMesh staticGeometry();

  // Engine side ---------------------------------------------------------------------------------
  // After the movers (navigation, behaviour) of the fixed step, so their poses go into this step.
  int order() const override { return SubsystemOrder::physics; }
  void fixedStep() override;
  void afterFixedStep() override;

  // `workers`: the threads the world's step may spread over (the engine's pool); none runs it all here.
  explicit Physics(WorkerPool* workers = nullptr);
  void add(Collider& collider);
  void remove(Collider& collider);
  uint64_t nextOrder() { return ++lastOrder_; }
  // The collider component that owns a world collider (null when none does).
  Collider* colliderOf(physics::ColliderId id) const;

 private:
  struct ParentFrame;
  void pushPoses();
  void pullPoses();
  bool pulledAbove(const Transform* t) const;
  void pullPose(Collider& c, ParentFrame& frame);

  std::unique_ptr<physics::PhysicsWorld> world_;
  std::vector<Collider*> colliders_;  // in the world, by creation order
  uint64_t lastOrder_ = 0;
  // The pose syncs' scratch, one entry per collider of colliders_ (from pushPoses to pullPoses
  // of one step): what each must do, and the pose pushed.
  std::vector<uint8_t> syncs_;
  std::vector<physics::Pose> pushed_;
  // By object slot: pullStamp_ while the object's body is being pulled in this step (a byte,
  // so that the table of a big battle's objects stays in the cache).
  std::vector<uint8_t> pulledStamps_;
  uint8_t pullStamp_ = 0;
};

}  // namespace bs
