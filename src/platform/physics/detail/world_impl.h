#pragma once
// Inside the physics world: the slot table behind the handles and the Bullet objects it owns.
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/detail/grid_broadphase.h"
#include "platform/physics/detail/island_world.h"
#include "platform/physics/detail/parallel_dispatcher.h"
#include "platform/physics/physics_world.h"

namespace bs::physics {

// One collider: a Bullet rigid body (mass 0 while it has no body of ours) with its shape. The
// Bullet object's user index holds the slot and its second user index the generation, never a
// pointer back into our tables. A body detached and attached again is a new body: its handle
// takes a generation of its own within the collider's slot.
struct ColliderEntry {
  uint32_t bodyGeneration = 0;  // 0 while the collider has no body
  uint64_t serial = 0;          // creation order, the order of every query result
  std::unique_ptr<btRigidBody> object;
  std::unique_ptr<btCollisionShape> shape;       // what the object carries
  std::unique_ptr<btCollisionShape> innerShape;  // the offset shape inside a compound
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  Shape shapeDesc;
  BodyDesc body;
  int layer = 0;
  bool trigger = false;
  bool enabled = true;
  bool inWorld = false;
  uint32_t group = 0;
  bool readsTriggerContacts = true;
  uint64_t userData = 0;

  bool hasBody() const { return bodyGeneration != 0; }
};

// A trigger pair touching at the end of a step, keyed by creation serials so that a reused slot
// never passes for the collider that held it before.
struct TouchingPair {
  uint64_t triggerSerial = 0;
  uint64_t otherSerial = 0;
  TriggerContact contact;
  auto key() const { return std::pair(triggerSerial, otherSerial); }
};

// What the broadphase filter needs, kept in the Bullet proxy itself so that the test touches
// nothing else: the proxy's filter group holds the layer and two flags, its filter mask holds the
// collision group above bit 8. Both carry kProxyAlways because Bullet's own sweep for fast bodies
// (continuous collision) still ANDs group against mask: without a shared bit a swept forearm would
// pass straight through the ground.
inline constexpr int kProxyLayerBits = 0x1f;
inline constexpr int kProxyHasBody = 1 << 5;
inline constexpr int kProxyTrigger = 1 << 6;
inline constexpr int kProxyAlways = 1 << 7;
inline constexpr int kProxyUnread = 1 << 8;  // nothing on its side reads trigger contacts
inline constexpr int kProxyGroupShift = 8;

inline int proxyLayer(const btBroadphaseProxy* proxy) { return proxy->m_collisionFilterGroup & kProxyLayerBits; }
inline bool proxyIsTrigger(const btBroadphaseProxy* proxy) { return proxy->m_collisionFilterGroup & kProxyTrigger; }
inline int proxyGroup(const btBroadphaseProxy* proxy) { return proxy->m_collisionFilterMask >> kProxyGroupShift; }

struct LayerFilter : btOverlapFilterCallback {
  const PhysicsWorld::Impl* impl = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Two solid objects of which neither is dynamic cannot push each other (a resting ragdoll's
// muscles against the ground or a neighbour's): their pair stays in the broadphase, so that it is
// there the moment one of them turns dynamic, but skips the narrowphase. Pairs with a trigger are
// kept: triggers read their contacts.
struct WorldDispatcher : detail::ParallelDispatcher {
  using detail::ParallelDispatcher::ParallelDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject() && a->hasContactResponse() &&
        b->hasContactResponse())
      return false;
    return btCollisionDispatcher::needsCollision(a, b);
  }

  // Bullet's tree keeps a pair while the boxes it keeps (each grown by a margin) meet, and drops
  // it only some steps after they part; a third of a melee's pairs are such. Their tight boxes
  // (the shapes' own, grown by the contact threshold) already lie apart, so no contact point can
  // be made or kept: the narrowphase is skipped and any points left from before are dropped, as
  // it would have dropped them. The grid keeps only pairs of tight boxes that meet: for it this
  // is one box test per pair.
  static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
};

struct PhysicsWorld::Impl {
  explicit Impl(const WorldSettings& settings);
  ~Impl();

  btDefaultCollisionConfiguration configuration;
  WorldDispatcher dispatcher{&configuration};
  // Our grid by default (see grid_broadphase.h), or Bullet's tree. The tree rather than sweep and
  // prune: sweep and prune is a little cheaper for a small scrum, but every moving box is sorted
  // past every box level with it, and a battle's bodies all lie within two metres of height.
  std::unique_ptr<btBroadphaseInterface> broadphase;
  detail::GridBroadphase* grid = nullptr;  // the broadphase when it is the grid
  std::unique_ptr<detail::StillSweeps> stillSweeps;
  btSequentialImpulseConstraintSolver solver;
  detail::IslandWorld world{&dispatcher, broadphase.get(), &solver, &configuration};
  LayerFilter filter;

  HandlePool<ColliderEntry, ColliderId> entries;
  uint32_t nextBodyGeneration = 1;
  uint64_t nextSerial = 1;
  int triggerCount = 0;
  std::array<LayerMask, kLayerCount> layerMasks;  // bit b of layerMasks[a]: a and b collide
  std::vector<TouchingPair> touching;              // sorted by key()
  std::vector<std::optional<TouchingPair>> touchingOf;  // per manifold: collectTriggerStarts' scratch

  ColliderEntry* find(ColliderId id);
  const ColliderEntry* find(ColliderId id) const;
  ColliderEntry* find(BodyId id);
  const ColliderEntry* find(BodyId id) const;
  const ColliderEntry* entryOf(const btCollisionObject* object) const;
  ColliderId idOf(const ColliderEntry& entry) const;
  uint32_t takeBodyGeneration();

  void addToWorld(ColliderEntry& entry);
  void removeFromWorld(ColliderEntry& entry);
  void refresh(ColliderEntry& entry);  // re-enter the world after a change of kind or layer
  void applyMotionKind(ColliderEntry& entry);
  void applyResponseFlags(ColliderEntry& entry);

  std::vector<TriggerContact> collectTriggerStarts(WorkerPool* workers);
  std::optional<TouchingPair> triggerTouch(const btPersistentManifold& manifold) const;
  void guardAgainstNonFinite(WorkerPool* workers);
};

}  // namespace bs::physics
