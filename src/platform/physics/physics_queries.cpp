// Ray casts, sphere overlaps and trigger contacts: everything that reads the world rather than
// changing it. Results never depend on Bullet's traversal order: ties go to the older collider.
#include <algorithm>
#include <cmath>

#include "platform/core/worker_pool.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/physics/detail/world_impl.h"
#include "platform/physics/physics_world.h"

namespace bs::physics {

using detail::toBt;
using detail::toGlm;

namespace {

// Longer rays lose precision in Bullet's fractions; nothing in a battle is that far away.
constexpr float kLongestRay = 10000.0f;

bool admits(const btBroadphaseProxy* proxy, LayerMask mask, TriggerQuery triggers) {
  if ((mask & layerBit(proxyLayer(proxy))) == 0) return false;
  return triggers == TriggerQuery::include || !proxyIsTrigger(proxy);
}

struct ClosestRay : btCollisionWorld::RayResultCallback {
  const PhysicsWorld::Impl& impl;
  LayerMask mask;
  TriggerQuery triggers;
  const ColliderEntry* best = nullptr;
  float bestFraction = 1.0f;
  btVector3 bestNormal{0, 1, 0};

  ClosestRay(const PhysicsWorld::Impl& world, LayerMask layers, TriggerQuery triggerQuery)
      : impl(world), mask(layers), triggers(triggerQuery) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return admits(proxy, mask, triggers);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const ColliderEntry* entry = impl.entryOf(result.m_collisionObject);
    const float fraction = result.m_hitFraction;
    const bool closer = !best || fraction < bestFraction || (fraction == bestFraction && entry->serial < best->serial);
    if (closer) {
      best = entry;
      bestFraction = fraction;
      bestNormal = normalInWorldSpace ? result.m_hitNormalLocal
                                      : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
      m_collisionObject = result.m_collisionObject;
    }
    // Bullet only reports hits strictly nearer than this: let an exact tie through.
    m_closestHitFraction = std::nextafter(bestFraction, 2.0f);
    return m_closestHitFraction;
  }
};

struct SphereOverlap : btCollisionWorld::ContactResultCallback {
  const PhysicsWorld::Impl& impl;
  const btCollisionObject* probe;
  LayerMask mask;
  TriggerQuery triggers;
  std::vector<const ColliderEntry*> found;

  SphereOverlap(const PhysicsWorld::Impl& world, const btCollisionObject* sphere, LayerMask layers, TriggerQuery triggerQuery)
      : impl(world), probe(sphere), mask(layers), triggers(triggerQuery) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return admits(proxy, mask, triggers);
  }

  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    const btCollisionObject* other = a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
    if (const ColliderEntry* entry = impl.entryOf(other)) found.push_back(entry);
    return 0;
  }
};

// A manifold's test is a few loads: fewer are not worth another thread.
constexpr int kManifoldsPerChunk = 512;

bool isTouching(const btPersistentManifold& manifold) {
  for (int i = 0; i < manifold.getNumContacts(); ++i)
    if (manifold.getContactPoint(i).getDistance() <= 0) return true;
  return false;
}

}  // namespace

// The manifold's pair if it is a trigger's (one side gives no contact response) and touches.
std::optional<TouchingPair> PhysicsWorld::Impl::triggerTouch(const btPersistentManifold& manifold) const {
  const btCollisionObject* a = manifold.getBody0();
  const btCollisionObject* b = manifold.getBody1();
  if ((a->hasContactResponse() && b->hasContactResponse()) || !isTouching(manifold)) return std::nullopt;
  const ColliderEntry* ea = entryOf(a);
  const ColliderEntry* eb = entryOf(b);
  if (!ea || !eb) return std::nullopt;
  if (!ea->trigger || (eb->trigger && eb->serial < ea->serial)) std::swap(ea, eb);
  return TouchingPair{ea->serial, eb->serial, {idOf(*ea), idOf(*eb)}};
}

std::optional<RayHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                            TriggerQuery triggers) const {
  const float length = glm::length(direction);
  if (!(length > 0) || !(maxDistance > 0)) return std::nullopt;
  const float reach = std::min(maxDistance, kLongestRay);
  const Vec3 unit = direction / length;
  const btVector3 from = toBt(origin);
  const btVector3 to = toBt(origin + unit * reach);
  ClosestRay callback(*impl_, mask, triggers);
  impl_->world.rayTest(from, to, callback);
  if (!callback.best) return std::nullopt;
  RayHit hit;
  hit.distance = callback.bestFraction * reach;
  hit.point = origin + unit * hit.distance;
  hit.normal = glm::normalize(toGlm(callback.bestNormal));
  hit.collider = impl_->idOf(*callback.best);
  return hit;
}

std::vector<ColliderId> PhysicsWorld::overlapSphere(Vec3 center, float radius, LayerMask mask,
                                                    TriggerQuery triggers) const {
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
  SphereOverlap callback(*impl_, &probe, mask, triggers);
  impl_->world.contactTest(&probe, callback);
  std::vector<const ColliderEntry*>& found = callback.found;
  std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->serial < b->serial; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<ColliderId> result;
  result.reserve(found.size());
  for (const ColliderEntry* entry : found) result.push_back(impl_->idOf(*entry));
  return result;
}

// A big battle has some ten thousand manifolds, a fifth of them a trigger's, and each of those
// looks up both its colliders (cold reads of the table): the walk goes over the workers, each
// manifold noting only its own pair, if it is one; the pairs are gathered in manifold order
// afterwards and sorted by key, which alone decides what the step reports.
std::vector<TriggerContact> PhysicsWorld::Impl::collectTriggerStarts(WorkerPool* workers) {
  std::vector<TouchingPair> now;
  if (triggerCount > 0) {
    const int manifolds = dispatcher.getNumManifolds();
    touchingOf.resize(static_cast<size_t>(manifolds));
    WorkerPool::forEachOn(workers, manifolds, kManifoldsPerChunk, [&](int begin, int end) {
      for (int i = begin; i < end; ++i)
        touchingOf[static_cast<size_t>(i)] = triggerTouch(*dispatcher.getManifoldByIndexInternal(i));
    });
    now.reserve(touching.size());
    for (const std::optional<TouchingPair>& pair : touchingOf)
      if (pair) now.push_back(*pair);
    std::sort(now.begin(), now.end(), [](const auto& x, const auto& y) { return x.key() < y.key(); });
  }
  std::vector<TriggerContact> started;
  auto before = touching.begin();
  for (const TouchingPair& pair : now) {
    while (before != touching.end() && before->key() < pair.key()) ++before;
    if (before == touching.end() || before->key() != pair.key()) started.push_back(pair.contact);
  }
  touching = std::move(now);
  return started;
}

}  // namespace bs::physics
