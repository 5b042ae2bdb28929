#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

#include <LinearMath/btQuickprof.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/core/worker_pool.h"

namespace bs {

namespace {

// A game-code move smaller than this is float noise from reading back a pulled pose.
constexpr float kMovedDistance = 1e-5f;
constexpr float kTurnedDot = 1.0f - 1e-9f;

bool samePose(const physics::Pose& a, const physics::Pose& b) {
  if (glm::distance(a.position, b.position) > kMovedDistance) return false;
  return std::abs(glm::dot(a.rotation, b.rotation)) >= kTurnedDot;
}

physics::Pose poseOf(const Object& o) { return {o.transform().position(), o.transform().rotation()}; }

void appendBox(physics::TriangleMesh& out, const Mat4& toWorld, Vec3 center, Vec3 half) {
  const auto base = static_cast<uint32_t>(out.vertices.size());
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    out.vertices.push_back(Vec3(toWorld * Vec4(center + corner, 1.0f)));
  }
  // Counter-clockwise seen from outside, so every face's cross(b - a, c - a) points out.
  static constexpr uint32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& face : kFaces)
    for (uint32_t v : face) out.indices.push_back(base + v);
}

}  // namespace

Physics::Physics(WorkerPool* workers) {
  physics::WorldSettings settings;
  settings.workers = workers;
  world_ = std::make_unique<physics::PhysicsWorld>(settings);
}

namespace {
// The static queries answer for the engine that runs now.
Physics& runningPhysics() { return Engine::running().system<Physics>(); }
}  // namespace

// ---- the fixed step ----------------------------------------------------------------------------

void Physics::fixedStep() {
  {
    BT_PROFILE("push poses");
    pushPoses();
  }
  world_->step();
  BT_PROFILE("pull poses");
  pullPoses();
}

namespace {

// What a pose sync does for one collider of the list.
enum Sync : uint8_t {
  kRelayer = 1,    // its object changed layer
  kPush = 2,       // its object moved: the pushed pose goes into the world
  kPull = 4,       // its body moves its object
  kPullLater = 8,  // ... and one of its object's parents is pulled too
};

// A collider's sync is a few hundred nanoseconds: fewer are not worth another thread.
constexpr int kCollidersPerChunk = 64;

}  // namespace

// Reading where every object stands is spread over the workers. A change of layer re-enters the
// collider in the world, one at a time in creation order; the poses then go in on the workers
// when the world takes them so (its broadphase only stores each box), else one at a time in
// creation order (Bullet's tree files each box as it comes, which decides the order of the
// pairs). The same reading notes the bodies that pullPoses will pull after the step (nothing
// between them changes the list).
void Physics::pushPoses() {
  const size_t count = colliders_.size();
  syncs_.resize(count);
  pushed_.resize(count);
  if (++pullStamp_ == 0) {  // wrapped: old stamps could match again
    std::fill(pulledStamps_.begin(), pulledStamps_.end(), uint8_t{0});
    pullStamp_ = 1;
  }
  WorkerPool::forEachOn(world_->workers(), static_cast<int>(count), kCollidersPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const Collider& c = *colliders_[static_cast<size_t>(i)];
      const Object& o = c.object();
      uint8_t sync = o.layer() != c.syncedLayer_ ? kRelayer : 0;
      if (!c.adopted_) {  // an adopted one is moved by its own layer
        const physics::Pose now = poseOf(o);
        if (!samePose(now, c.synced_)) {
          sync |= kPush;
          pushed_[static_cast<size_t>(i)] = now;
        }
      }
      if (c.body_ && (c.adopted_ || !world_->isKinematic(c.body_))) {
        sync |= kPull;
        // Only a parent can be above another; an object carries one body at most.
        if (o.transform().childCount() > 0) pulledStamps_[o.handleId().slot] = pullStamp_;
      }
      syncs_[static_cast<size_t>(i)] = sync;
    }
  });
  for (size_t i = 0; i < count; ++i) {
    if (!(syncs_[i] & kRelayer)) continue;
    Collider* c = colliders_[i];
    world_->setLayer(c->id_, c->object().layer());
    c->syncedLayer_ = c->object().layer();
  }
  WorkerPool* pushers = world_->takesPosesAtOnce() ? world_->workers() : nullptr;
  WorkerPool::forEachOn(pushers, static_cast<int>(count), kCollidersPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      if (!(syncs_[static_cast<size_t>(i)] & kPush)) continue;
      Collider* c = colliders_[static_cast<size_t>(i)];
      const physics::Pose& now = pushed_[static_cast<size_t>(i)];
      if (c->body_ && world_->isKinematic(c->body_)) {
        world_->moveKinematic(c->body_, now);
      } else {
        world_->setPose(c->id_, now);  // static colliders follow; a moved dynamic body is teleported
      }
      c->synced_ = now;
    }
  });
}

// Bodies of one ragdoll share a parent object: its world-to-local conversion is worked out once
// for the run of them rather than inverting its matrix for every body.
struct Physics::ParentFrame {
  const Transform* parent = nullptr;
  Mat4 worldToParent{1.0f};
  Quat parentInverse{1, 0, 0, 0};
  void take(const Transform* up) {
    parent = up;
    worldToParent = up->worldToLocalMatrix();
    parentInverse = glm::inverse(up->rotation());
  }
};

// Every body's pose goes onto its object, spread over the workers: each writes its own object
// only and reads its parents. A body under another pulled body (rare: a thrown thing holding a
// thrown thing) waits for the rest and follows one at a time in creation order, so that no
// object is read while another thread writes it.
void Physics::pullPoses() {
  const size_t count = colliders_.size();
  WorkerPool::forEachOn(world_->workers(), static_cast<int>(count), kCollidersPerChunk, [&](int begin, int end) {
    ParentFrame frame;
    const Transform* checked = nullptr;
    bool underPulled = false;
    for (int i = begin; i < end; ++i) {
      uint8_t& sync = syncs_[static_cast<size_t>(i)];
      if (!(sync & kPull)) continue;
      Collider& c = *colliders_[static_cast<size_t>(i)];
      const Transform* up = c.object().transform().parent();
      if (up != checked) {
        checked = up;
        underPulled = pulledAbove(up);
      }
      if (underPulled) sync |= kPullLater;
      else pullPose(c, frame);
    }
  });
  for (size_t i = 0; i < count; ++i) {
    ParentFrame fresh;  // a parent pulled since the last of these has moved
    if (syncs_[i] & kPullLater) pullPose(*colliders_[i], fresh);
  }
}

bool Physics::pulledAbove(const Transform* t) const {
  for (; t; t = t->parent()) {
    const uint32_t slot = t->object().handleId().slot;
    if (slot < pulledStamps_.size() && pulledStamps_[slot] == pullStamp_) return true;
  }
  return false;
}

void Physics::pullPose(Collider& c, ParentFrame& frame) {
  const physics::Pose pose = world_->pose(c.id_);
  Transform& t = c.object().transform();
  const Transform* up = t.parent();
  if (!up) {
    t.setLocalPosition(pose.position);
    t.setLocalRotation(pose.rotation);
  } else {
    if (up != frame.parent) frame.take(up);
    t.setLocalPosition(Vec3(frame.worldToParent * Vec4(pose.position, 1.0f)));
    t.setLocalRotation(frame.parentInverse * pose.rotation);
  }
  c.synced_ = pose;  // reading it back through the parents differs by float noise only
}

void Physics::afterFixedStep() {
  // Both sides of each new contact, resolved now and again right before each delivery: a handler
  // may destroy or disable what a later delivery names.
  struct Delivery {
    uint64_t receiverOrder, otherOrder;
    Ref<Collider> receiver, other;
  };
  std::vector<Delivery> deliveries;
  for (const physics::TriggerContact& contact : world_->triggerContacts()) {
    Collider* trigger = colliderOf(contact.trigger);
    Collider* other = colliderOf(contact.other);
    if (!trigger || !other) continue;
    deliveries.push_back({trigger->order_, other->order_, trigger, other});
    deliveries.push_back({other->order_, trigger->order_, other, trigger});
  }
  std::stable_sort(deliveries.begin(), deliveries.end(), [](const Delivery& a, const Delivery& b) {
    return a.receiverOrder != b.receiverOrder ? a.receiverOrder < b.receiverOrder : a.otherOrder < b.otherOrder;
  });
  std::vector<Ref<Component>> receivers;
  for (const Delivery& d : deliveries) {
    Collider* receiver = d.receiver.get();
    if (!receiver || !receiver->object().activeInHierarchy()) continue;
    receivers.clear();
    for (const auto& c : receiver->object().components()) receivers.emplace_back(c.get());
    // A collider on a child of a body also tells the body's object (an arrow's tip, a weapon).
    if (Rigidbody* body = receiver->attachedRigidbody(); body && &body->object() != &receiver->object()) {
      if (body->object().activeInHierarchy())
        for (const auto& c : body->object().components()) receivers.emplace_back(c.get());
    }
    for (const Ref<Component>& ref : receivers) {
      Component* c = ref.get();
      Collider* other = d.other.get();
      if (!other) break;
      if (c && c->isActiveAndEnabled()) c->onTriggerEnter(*other);
    }
  }
}

// ---- membership --------------------------------------------------------------------------------

void Physics::add(Collider& collider) {
  if (std::find(colliders_.begin(), colliders_.end(), &collider) != colliders_.end()) return;
  const uint32_t slot = collider.object().handleId().slot;
  if (slot >= pulledStamps_.size()) pulledStamps_.resize(slot + 1, uint8_t{0});
  auto at = std::upper_bound(colliders_.begin(), colliders_.end(), collider.order_,
                             [](uint64_t order, const Collider* c) { return order < c->order_; });
  colliders_.insert(at, &collider);
}

void Physics::remove(Collider& collider) { std::erase(colliders_, &collider); }

Collider* Physics::colliderOf(physics::ColliderId id) const {
  if (!world_->isValid(id)) return nullptr;
  const uint64_t data = world_->userData(id);
  const HandleId handle{static_cast<uint32_t>(data >> 32), static_cast<uint32_t>(data & 0xffffffffu)};
  auto* component = static_cast<Component*>(detail::resolveHandle(handle));
  auto* collider = dynamic_cast<Collider*>(component);
  return collider && collider->id_ == id ? collider : nullptr;
}

// ---- queries -----------------------------------------------------------------------------------

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask) {
  Physics& physics = runningPhysics();
  const auto hit = physics.world_->raycast(origin, direction, maxDistance, mask);
  if (!hit) return std::nullopt;
  Collider* collider = physics.colliderOf(hit->collider);
  if (!collider) return std::nullopt;
  return RaycastHit{hit->point, hit->normal, hit->distance, collider};
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, LayerMask mask) {
  return raycast(ray.origin, ray.direction, maxDistance, mask);
}

std::vector<Collider*> Physics::overlapSphere(Vec3 center, float radius, LayerMask mask) {
  Physics& physics = runningPhysics();
  std::vector<Collider*> out;
  for (physics::ColliderId id : physics.world_->overlapSphere(center, radius, mask)) {
    if (Collider* c = physics.colliderOf(id)) out.push_back(c);
  }
  // The world's order is the order colliders entered it; re-enabling one must not move it.
  std::stable_sort(out.begin(), out.end(), [](const Collider* a, const Collider* b) { return a->order_ < b->order_; });
  return out;
}

void Physics::ignoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (layerA < 0 || layerB < 0 || layerA >= physics::kLayerCount || layerB >= physics::kLayerCount) {
    Log::error("physics: ignoreLayerCollision needs layers 0 to 31, got " + std::to_string(layerA) + " and " +
               std::to_string(layerB));
    return;
  }
  runningPhysics().world_->setLayerCollision(layerA, layerB, !ignore);
}

bool Physics::getIgnoreLayerCollision(int layerA, int layerB) { return !runningPhysics().world_->layersCollide(layerA, layerB); }

void Physics::resetLayerCollisions() {
  for (int a = 0; a < physics::kLayerCount; ++a)
    for (int b = a; b < physics::kLayerCount; ++b) runningPhysics().world_->setLayerCollision(a, b, true);
}

physics::TriangleMesh Physics::staticGeometry() {
  physics::TriangleMesh out;
  for (const Collider* c : runningPhysics().colliders_) {
    if (c->body_ || c->adopted_ || c->isTrigger_ || c->attachedRigidbody()) continue;
    const physics::Shape& shape = runningPhysics().world_->shape(c->id_);
    const physics::Pose pose = runningPhysics().world_->pose(c->id_);
    const Mat4 toWorld = glm::translate(Mat4(1.0f), pose.position) * glm::mat4_cast(pose.rotation);
    if (shape.type == physics::ShapeType::box) {
      appendBox(out, toWorld, shape.center, shape.halfExtents);
    } else if (shape.type == physics::ShapeType::mesh && shape.mesh) {
      const auto base = static_cast<uint32_t>(out.vertices.size());
      for (Vec3 v : shape.mesh->vertices) out.vertices.push_back(Vec3(toWorld * Vec4(v, 1.0f)));
      for (uint32_t i : shape.mesh->indices) out.indices.push_back(base + i);
    }
  }
  return out;
}

}  // namespace bs
