#pragma once
// The physical world over Bullet 3: colliders and rigid bodies named by handles, 32 layers with a
// layer-pair switch, trigger contacts buffered during a step and handed out after it, ray casts and
// sphere overlaps. One world steps at the fixed 0.02 s; everything it returns follows creation order
// so that a seeded battle repeats exactly.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/handle_pool.h"
#include "platform/core/math.h"

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace bs {
class WorkerPool;
}

namespace bs::physics {

inline constexpr int kLayerCount = 32;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kRagdollLayer = 9;    // muscles of living and dead ragdolls
inline constexpr int kDeadBodyLayer = 10;  // dead units and bodies
inline constexpr float kFixedStep = 0.02f;

using LayerMask = uint32_t;
inline constexpr LayerMask kAllLayers = 0xffffffffu;
inline constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr LayerMask layerBit(int layer) { return 1u << layer; }

// A slot in the world's table plus the generation it was handed out with. A handle whose object
// was destroyed stays invalid for good, even after its slot is reused.
using ColliderId = SlotHandle<struct ColliderTag>;
using BodyId = SlotHandle<struct BodyTag>;

struct Pose {
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
};

// A static triangle mesh (ground, walls). Shared: the world keeps it alive while a collider uses it.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<uint32_t> indices;  // three per triangle
};

enum class ShapeType { box, sphere, capsule, mesh };

struct Shape {
  ShapeType type = ShapeType::box;
  Vec3 halfExtents{0.5f};  // box
  float radius = 0.5f;     // sphere, capsule
  float height = 2.0f;     // capsule, tip to tip along its local y axis (at least 2 * radius)
  Vec3 center{0.0f};       // offset of the shape from the collider's pose, in its local axes
  std::shared_ptr<const TriangleMesh> mesh;  // mesh: never moves, never has a body

  static Shape box(Vec3 halfExtents, Vec3 center = Vec3(0.0f));
  static Shape sphere(float radius, Vec3 center = Vec3(0.0f));
  static Shape capsule(float radius, float height, Vec3 center = Vec3(0.0f));
  static Shape triangleMesh(std::shared_ptr<const TriangleMesh> mesh);
};

struct ColliderDesc {
  Shape shape;
  Pose pose;
  int layer = 0;  // [0, kLayerCount)
  bool trigger = false;
  bool enabled = true;
  float friction = 0.6f;
  float restitution = 0.0f;
  // Colliders that share a non-zero group never collide with each other (one ragdoll's muscles).
  uint32_t group = 0;
  // Whether anything on this collider's side reads the trigger contacts it takes part in. A
  // trigger pair of which neither side reads them is never made: a unit's own capsule against
  // the muscles of the crowd around it is work no one looks at.
  bool readsTriggerContacts = true;
  uint64_t userData = 0;  // the owner's own reference, handed back untouched
};

struct BodyDesc {
  float mass = 1.0f;  // kg, > 0
  bool kinematic = false;
  bool useGravity = true;
  float linearDamping = 0.0f;   // [0, 1] per second
  float angularDamping = 0.05f;
  bool canSleep = true;  // live units never sleep
};

// How a push is taken: force (N, spread over the next step), impulse (N·s, at once),
// acceleration (m/s², over the next step, mass ignored), velocity change (m/s, at once, mass ignored).
enum class ForceMode { force, impulse, acceleration, velocityChange };

enum class TriggerQuery { include, ignore };

struct RayHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  ColliderId collider;
};

// A trigger began to touch another collider during the last step. `trigger` is the trigger side
// (the one created first when both are triggers). Either may be gone by the time it is handled.
struct TriggerContact {
  ColliderId trigger;
  ColliderId other;
};

// Layers built on the world (ragdolls) that act right before and right after each Bullet step.
// On a world with workers, the beforeStep (and afterStep) of different listeners run at once, so
// each touches only what is its own (its bodies, its joints); what is shared (the log) waits for
// afterStepInOrder, called for one listener at a time in the order they were added once every
// afterStep is done.
class StepListener {
 public:
  virtual ~StepListener() = default;
  virtual void beforeStep() {}
  virtual void afterStep() {}
  virtual void afterStepInOrder() {}
};

// Which broadphase finds the pairs: Bullet's tree (for comparison) or our grid, which sets boxes
// and finds pairs on the workers.
enum class Broadphase { tree, grid };

struct WorldSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  int solverIterations = 10;
  Broadphase broadphase = Broadphase::grid;
  // The threads a step may spread its work over; none: all on the stepping thread. The same
  // world steps to the same result on any number of them.
  WorkerPool* workers = nullptr;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(const WorldSettings& settings = {});
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Colliders. A collider without a body is static (moved only by setPose).
  ColliderId createCollider(const ColliderDesc& desc);
  void destroyCollider(ColliderId collider);  // also removes its body; stale ids are ignored
  bool isValid(ColliderId collider) const;
  Pose pose(ColliderId collider) const;
  void setPose(ColliderId collider, const Pose& pose);  // a teleport; bodies keep their velocity
  // Whether setPose and moveKinematic may be called from several threads at once (each for
  // colliders of its own); moveKinematic always may.
  bool takesPosesAtOnce() const;
  bool enabled(ColliderId collider) const;
  void setEnabled(ColliderId collider, bool enabled);  // a disabled collider is out of the world
  bool isTrigger(ColliderId collider) const;
  void setTrigger(ColliderId collider, bool trigger);
  int layer(ColliderId collider) const;
  void setLayer(ColliderId collider, int layer);
  void setFriction(ColliderId collider, float friction);
  // See ColliderDesc::group; 0 takes the collider out of every group.
  void setGroup(ColliderId collider, uint32_t group);
  uint64_t userData(ColliderId collider) const;
  void setUserData(ColliderId collider, uint64_t data);
  const Shape& shape(ColliderId collider) const;

  // Rigid bodies. A body moves its collider; each collider has at most one body.
  BodyId attachBody(ColliderId collider, const BodyDesc& desc);
  // A collider and its body in one go: cheaper than createCollider and attachBody.
  BodyId createBody(const ColliderDesc& collider, const BodyDesc& body);
  void detachBody(BodyId body);  // the collider stays, static where it is
  bool isValid(BodyId body) const;
  BodyId bodyOf(ColliderId collider) const;  // invalid for a static collider
  ColliderId colliderOf(BodyId body) const;
  float mass(BodyId body) const;
  void setMass(BodyId body, float mass);
  bool isKinematic(BodyId body) const;
  void setKinematic(BodyId body, bool kinematic);
  // Where a kinematic body should be after the next step; it sweeps there and pushes on the way.
  void moveKinematic(BodyId body, const Pose& pose);
  Vec3 velocity(BodyId body) const;
  void setVelocity(BodyId body, Vec3 velocity);
  Vec3 angularVelocity(BodyId body) const;  // rad/s, world axes
  void setAngularVelocity(BodyId body, Vec3 velocity);
  void setUseGravity(BodyId body, bool useGravity);
  void setDamping(BodyId body, float linear, float angular);
  // A body that may sleep is left out of the step once it has lain still for a while, until
  // something wakes it.
  void setCanSleep(BodyId body, bool canSleep);
  bool isSleeping(BodyId body) const;
  void addForce(BodyId body, Vec3 force, ForceMode mode = ForceMode::force);
  void addForceAtPosition(BodyId body, Vec3 force, Vec3 position, ForceMode mode = ForceMode::force);
  void addTorque(BodyId body, Vec3 torque, ForceMode mode = ForceMode::force);

  // Layers: every pair collides until switched off. Applies to contacts already in the world too.
  void setLayerCollision(int layerA, int layerB, bool collide);
  bool layersCollide(int layerA, int layerB) const;

  // First collider hit along `direction` (need not be unit length) within `maxDistance`.
  std::optional<RayHit> raycast(Vec3 origin, Vec3 direction,
                                float maxDistance = std::numeric_limits<float>::infinity(),
                                LayerMask mask = kDefaultRaycastLayers,
                                TriggerQuery triggers = TriggerQuery::include) const;
  // Every enabled collider meeting the sphere, in creation order.
  std::vector<ColliderId> overlapSphere(Vec3 center, float radius, LayerMask mask = kAllLayers,
                                        TriggerQuery triggers = TriggerQuery::include) const;

  // A group number no collider uses yet (see ColliderDesc::group).
  uint32_t newCollisionGroup() { return nextGroup_++; }

  void addStepListener(StepListener* listener);
  void removeStepListener(StepListener* listener);

  // One fixed step of kFixedStep seconds; then triggerContacts() holds the contacts it started.
  void step();
  const std::vector<TriggerContact>& triggerContacts() const { return triggerContacts_; }
  int64_t stepCount() const { return stepCount_; }
  int colliderCount() const;

  // For the layers built on top (ragdolls): the Bullet objects behind the handles.
  btDiscreteDynamicsWorld& bullet();
  btRigidBody* bulletBody(BodyId body) const;  // null for a stale id
  // The threads the step may use (see WorldSettings::workers); null when it has none.
  WorkerPool* workers() const { return workers_; }

  struct Impl;

 private:
  ColliderId create(const ColliderDesc& desc, const BodyDesc* body);

  std::unique_ptr<Impl> impl_;
  WorkerPool* workers_ = nullptr;
  std::vector<TriggerContact> triggerContacts_;
  std::vector<StepListener*> listeners_;
  int64_t stepCount_ = 0;
  uint32_t nextGroup_ = 1;
};

}  // namespace bs::physics
