/*
 * Runs the physics world on Bullet. A collider is one ColliderEntry in a slot table, owning its
 * shape and btRigidBody; a body is not a second object but extra state on that entry, marked by a
 * non-zero body generation. Creation builds the shape, then the object, then lets applyMotionKind
 * file it in the world as static, kinematic or dynamic. Setters look the entry up, give way
 * quietly to a stale id, and either change the object in place or take it out and back in, because
 * layer, trigger and group are copied into the broadphase proxy on entry. A step runs the
 * listeners, one Bullet step, the listeners again, the non-finite check and last the search for
 * new trigger contacts.
 */
#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <LinearMath/btQuickprof.h>

#include <atomic>
#include <cassert>

#include "platform/core/log.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/physics/detail/world_impl.h"

namespace bs::physics {

using detail::toBt;
using detail::toGlm;

namespace {

btTransform toTransform(const Pose& pose) { return btTransform(toBt(pose.rotation), toBt(pose.position)); }

// Called only inside asserts, so a build without them has no caller left; the attribute keeps that
// quiet.
[[maybe_unused]] bool validLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

// Gives null for a mesh, which buildShape handles before it gets here.
std::unique_ptr<btCollisionShape> makeConvex(const Shape& shape) {
  switch (shape.type) {
    case ShapeType::box: return std::make_unique<btBoxShape>(toBt(shape.halfExtents));
    case ShapeType::sphere: return std::make_unique<btSphereShape>(shape.radius);
    case ShapeType::capsule: {
      // The shape's height counts both round caps, while Bullet wants only the cylinder between
      // them: height 2 and radius 0.5 give 1. A height below two radii, say 0.8 with radius 0.5,
      // is held at 0 and leaves a sphere.
      const float cylinder = std::max(0.0f, shape.height - 2.0f * shape.radius);
      return std::make_unique<btCapsuleShape>(shape.radius, cylinder);
    }
    case ShapeType::mesh: break;
  }
  return nullptr;
}

// Bullet's shapes keep bare pointers to what they are built from, so the entry must hold the mesh,
// the mesh interface and the inner shape for as long as the outer shape lives.
void buildShape(ColliderEntry& entry) {
  const Shape& shape = entry.shapeDesc;
  if (shape.type == ShapeType::mesh) {
    assert(shape.mesh && shape.mesh->indices.size() % 3 == 0);
    const TriangleMesh& mesh = *shape.mesh;
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh.indices.size() / 3);
    // Indices and vertices are read in place, not copied: the mesh must neither move nor change
    // while the collider uses it.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh.indices.data());
    // The stride runs from triangle to triangle, not from index to index: three 4-byte indices, 12
    // bytes.
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = static_cast<int>(mesh.vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh.vertices.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    entry.meshInterface = std::make_unique<btTriangleIndexVertexArray>();
    entry.meshInterface->addIndexedMesh(part, PHY_INTEGER);
    // The flag asks for a tree with quantized boxes, which takes less memory.
    entry.shape = std::make_unique<btBvhTriangleMeshShape>(entry.meshInterface.get(), true);
    return;
  }
  // A centred shape needs no wrapper. With an offset, the convex shape becomes the single child of
  // a compound, so the object's own origin stays at the collider's pose and poses need no
  // correction on the way in or out.
  if (shape.center == Vec3(0.0f)) {
    entry.shape = makeConvex(shape);
    return;
  }
  entry.innerShape = makeConvex(shape);
  // One child needs no tree of its own (false), and room for one is set aside.
  auto compound = std::make_unique<btCompoundShape>(false, 1);
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(shape.center)),
                          entry.innerShape.get());
  entry.shape = std::move(compound);
}

}  // namespace

Shape Shape::box(Vec3 halfExtents, Vec3 center) {
  Shape s;
  s.type = ShapeType::box;
  s.halfExtents = halfExtents;
  s.center = center;
  return s;
}

Shape Shape::sphere(float radius, Vec3 center) {
  Shape s;
  s.type = ShapeType::sphere;
  s.radius = radius;
  s.center = center;
  return s;
}

Shape Shape::capsule(float radius, float height, Vec3 center) {
  Shape s;
  s.type = ShapeType::capsule;
  s.radius = radius;
  s.height = height;
  s.center = center;
  return s;
}

// Only the mesh is stored: buildShape does not look at a centre for this type.
Shape Shape::triangleMesh(std::shared_ptr<const TriangleMesh> mesh) {
  Shape s;
  s.type = ShapeType::mesh;
  s.mesh = std::move(mesh);
  return s;
}

// Runs the narrow phase only for pairs whose boxes meet now. A pair may stay in the cache after
// its boxes part; its old contact points must then go, or the solver and the trigger search would
// still see them. The algorithm itself stays with the pair for when they meet again.
void WorldDispatcher::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                   const btDispatcherInfo& info) {
  const btBroadphaseProxy& a = *pair.m_pProxy0;
  const btBroadphaseProxy& b = *pair.m_pProxy1;
  if (TestAabbAgainstAabb2(a.m_aabbMin, a.m_aabbMax, b.m_aabbMin, b.m_aabbMax)) {
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    return;
  }
  // Without an algorithm the pair holds no manifolds, so there is nothing to clear.
  if (!pair.m_algorithm) return;
  // The parted pair's manifolds, in the calling thread's array to spare an allocation per pair.
  btManifoldArray& manifolds = static_cast<WorldDispatcher&>(dispatcher).scratch();
  // Drops the entries of the pair handled before but keeps the array's memory.
  manifolds.resize(0);
  pair.m_algorithm->getAllContactManifolds(manifolds);
  for (int i = 0; i < manifolds.size(); ++i)
    if (manifolds[i]->getNumContacts() > 0) manifolds[i]->clearManifold();
}

// ---- Impl -------------------------------------------------------------------------------------

bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  // Bullet's filter group carries the layer and the flag bits here, and its filter mask carries
  // the collider's group, both as packed by addToWorld.
  const int flagsA = a->m_collisionFilterGroup, flagsB = b->m_collisionFilterGroup;
  if (((flagsA | flagsB) & kProxyHasBody) == 0) return false;  // static meets static
  // Applies when at least one side is a trigger and both are marked unread. A trigger pushes
  // nothing, so such a pair could serve only as a report; one reading side is enough to keep it.
  if ((flagsA | flagsB) & kProxyTrigger && flagsA & flagsB & kProxyUnread) return false;  // no one would read it
  const int groupA = proxyGroup(a);
  // Group 0 means no group: two colliders of group 0 go on to the layer test, two of group 7 never
  // collide, and 7 against 3 goes on as well.
  if (groupA != 0 && groupA == proxyGroup(b)) return false;
  // One direction is enough, since setLayerCollision writes both.
  return (impl->layerMasks[flagsA & kProxyLayerBits] & layerBit(flagsB & kProxyLayerBits)) != 0;
}

namespace {

std::unique_ptr<btBroadphaseInterface> makeBroadphase(const WorldSettings& settings) {
  if (settings.broadphase == Broadphase::tree) return std::make_unique<btDbvtBroadphase>();
  auto grid = std::make_unique<detail::GridBroadphase>();
  grid->setWorkers(settings.workers);
  return grid;
}

}  // namespace

// The grid pointer owns nothing: it is a typed view of broadphase, or null with the tree, and
// other methods branch on it. It reads broadphase, which must therefore be initialized first.
PhysicsWorld::Impl::Impl(const WorldSettings& settings)
    : broadphase(makeBroadphase(settings)),
      grid(settings.broadphase == Broadphase::grid ? static_cast<detail::GridBroadphase*>(broadphase.get()) : nullptr) {
  if (grid) stillSweeps = std::make_unique<detail::GridStillSweeps>(*grid);
  else stillSweeps = std::make_unique<detail::TreeStillSweeps>(static_cast<btDbvtBroadphase&>(*broadphase));
  layerMasks.fill(kAllLayers);
  // Must be set before the world can ask the filter about a pair, as the filter reads the layer
  // masks through it.
  filter.impl = this;
  world.getPairCache()->setOverlapFilterCallback(&filter);
  world.setGravity(toBt(settings.gravity));
  btContactSolverInfo& info = world.getSolverInfo();
  info.m_numIterations = settings.solverIterations;
  // Penetration is pushed apart separately from the velocities, so that overlapping bodies don't
  // gain speed from it.
  info.m_splitImpulse = 1;
  info.m_solverMode |= SOLVER_USE_WARMSTARTING;
  // Sleeping and static objects keep their boxes: they have not moved. Bullet's default sets
  // every box every step, which also keeps the ground and every sleeping body in the tree of
  // moving boxes, where each moving box is tested against them.
  world.setForceUpdateAllAabbs(false);
  // The callback casts its dispatcher to WorldDispatcher, so it may be installed on this type
  // only.
  dispatcher.setNearCallback(&WorldDispatcher::nearCallback);
  dispatcher.setWorkers(settings.workers);
  world.setWorkers(settings.workers);
  world.setStillSweeps(stillSweeps.get());
  world.setBoxesOnWorkers(grid != nullptr);
  // The grid's queries write nothing (Bullet's tree walks on one stack of its own): the
  // continuous-collision sweeps may search it from the workers at once.
  world.setSweepsOnPool(grid != nullptr);
}

// Constraints go first because they refer to bodies; the walk runs backwards since each removal
// shortens the list. The objects then leave before the table frees them, as the world holds only
// bare pointers.
PhysicsWorld::Impl::~Impl() {
  for (int i = world.getNumConstraints() - 1; i >= 0; --i) world.removeConstraint(world.getConstraint(i));
  entries.forEach([&](ColliderId, ColliderEntry& entry) { removeFromWorld(entry); });
}

ColliderEntry* PhysicsWorld::Impl::find(ColliderId id) { return entries.get(id); }

const ColliderEntry* PhysicsWorld::Impl::find(ColliderId id) const {
  return const_cast<Impl*>(this)->find(id);
}

// A body shares its collider's slot but has a generation of its own. If the body in slot 5 has
// generation 12 and is detached, and a new one is attached with 13, the old id {5, 12} finds
// nothing although the collider is still the same.
ColliderEntry* PhysicsWorld::Impl::find(BodyId id) {
  ColliderEntry* entry = entries.get(entries.handleAt(id.slot));
  return id && entry && entry->bodyGeneration == id.generation ? entry : nullptr;
}

const ColliderEntry* PhysicsWorld::Impl::find(BodyId id) const { return const_cast<Impl*>(this)->find(id); }

// The object's user index is its table slot. Objects not made by create, such as the probe of a
// sphere overlap, keep Bullet's default of -1 and give null; the pointer comparison rejects an
// object that is not the one the slot now owns.
const ColliderEntry* PhysicsWorld::Impl::entryOf(const btCollisionObject* object) const {
  const int slot = object->getUserIndex();
  if (slot < 0) return nullptr;
  const ColliderEntry* entry = entries.get(entries.handleAt(static_cast<uint32_t>(slot)));
  return entry && entry->object.get() == object ? entry : nullptr;
}

ColliderId PhysicsWorld::Impl::idOf(const ColliderEntry& entry) const {
  return entries.handleAt(static_cast<uint32_t>(entry.object->getUserIndex()));
}

uint32_t PhysicsWorld::Impl::takeBodyGeneration() {
  // Zero is what detachBody writes for no body, so the counter must skip it when it wraps round.
  if (nextBodyGeneration == 0) nextBodyGeneration = 1;  // after four billion bodies
  return nextBodyGeneration++;
}

// Does nothing for an entry that is disabled or already in, so callers needn't check. The proxy
// gets a copy of layer, flags and group here; a later change to one of them counts only after
// refresh.
void PhysicsWorld::Impl::addToWorld(ColliderEntry& entry) {
  if (entry.inWorld || !entry.enabled) return;
  const int flags = entry.layer | kProxyAlways | (entry.hasBody() ? kProxyHasBody : 0) |
                    (entry.trigger ? kProxyTrigger : 0) | (entry.readsTriggerContacts ? 0 : kProxyUnread);
  const int group = static_cast<int>(entry.group << kProxyGroupShift) | kProxyAlways;
  world.addRigidBody(entry.object.get(), flags, group);
  entry.inWorld = true;
}

void PhysicsWorld::Impl::removeFromWorld(ColliderEntry& entry) {
  if (!entry.inWorld) return;
  world.removeRigidBody(entry.object.get());
  entry.inWorld = false;
}

// Costs the object its pairs and contacts, which the next step finds anew. A disabled entry only
// comes out, since addToWorld refuses it.
void PhysicsWorld::Impl::refresh(ColliderEntry& entry) {
  removeFromWorld(entry);
  addToWorld(entry);
}

// Brings the Bullet object in line with the entry: no body is static, a kinematic body moves but
// has no mass, and the rest is dynamic. Every change of body state that affects this comes through
// here, and the call also files a new entry in the world.
void PhysicsWorld::Impl::applyMotionKind(ColliderEntry& entry) {
  btRigidBody& object = *entry.object;
  // Read before the flags change; the end of the method compares it to decide whether the object
  // must be filed again.
  const bool wasStatic = object.isStaticObject();
  int flags = object.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  const bool dynamic = entry.hasBody() && !entry.body.kinematic;
  if (!entry.hasBody()) flags |= btCollisionObject::CF_STATIC_OBJECT;
  if (entry.hasBody() && entry.body.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  object.setCollisionFlags(flags);
  if (dynamic) {
    btVector3 inertia(0, 0, 0);
    entry.shape->calculateLocalInertia(entry.body.mass, inertia);
    object.setMassProps(entry.body.mass, inertia);
  } else {
    // Mass 0 keeps forces from moving the object, and the zeroed velocities stop a body that was
    // dynamic until now from passing its old motion on.
    object.setMassProps(0, btVector3(0, 0, 0));
    object.setLinearVelocity(btVector3(0, 0, 0));
    object.setAngularVelocity(btVector3(0, 0, 0));
    // Mass 0 marks an object static; a kinematic body stays a moving one, filed with the dynamic.
    if (entry.hasBody()) object.setCollisionFlags(object.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
  }
  // Setting the mass changes only the local inertia; the world-space tensor has to be worked out
  // again from it.
  object.updateInertiaTensor();
  object.setDamping(entry.body.linearDamping, entry.body.angularDamping);
  const bool awakeForGood = entry.hasBody() && (entry.body.kinematic || !entry.body.canSleep);
  // Forced, because the plain setter refuses to leave DISABLE_DEACTIVATION, and a body that may
  // sleep again would stay awake.
  object.forceActivationState(awakeForGood ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  const int noGravity = BT_DISABLE_WORLD_GRAVITY;
  // The flag only stops the world from handing out its gravity; a pull given earlier stays on the
  // object until the next line clears it.
  object.setFlags((object.getFlags() & ~noGravity) | (entry.body.useGravity ? 0 : noGravity));
  if (!entry.body.useGravity) object.setGravity(btVector3(0, 0, 0));
  // The world files static objects apart from moving ones. Between kinematic and dynamic it
  // keeps the object where it is: taking it out and back costs a walk over every object, and a
  // ragdoll's levels of detail switch eleven bodies at a time.
  if (!entry.inWorld || wasStatic != object.isStaticObject()) {
    // Also covers a new entry, which is not in the world yet, and a disabled one, which addToWorld
    // leaves out.
    refresh(entry);
  } else if (dynamic && entry.body.useGravity) {
    // Bullet hands out gravity when an object enters the world. This body stayed in, so it must
    // get it here, for instance after gravity was switched off and on again.
    object.setGravity(world.getGravity());
  }
}

// Changes this one bit only, and applyMotionKind leaves it alone, so the two can run in either
// order. The trigger search reads the bit to tell which manifolds matter.
void PhysicsWorld::Impl::applyResponseFlags(ColliderEntry& entry) {
  int flags = entry.object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (entry.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  entry.object->setCollisionFlags(flags);
}

namespace {

// A body's check is a few loads: fewer are not worth another thread.
constexpr int kBodiesPerCheck = 256;

bool finiteMotion(const btRigidBody& object) {
  return detail::isFinite(object.getWorldTransform().getOrigin()) && detail::isFinite(object.getLinearVelocity()) &&
         detail::isFinite(object.getAngularVelocity());
}

}  // namespace

// The bodies in the world are its moving objects: the check reads them from the world's own list
// rather than every entry of the table (static colliders, their shapes and descriptions), over the
// workers (a body is three loads of a cold object). A body gone non-finite (next to never) is
// taken out by a walk in slot order.
void PhysicsWorld::Impl::guardAgainstNonFinite(WorkerPool* workers) {
  const btAlignedObjectArray<btRigidBody*>& bodies = world.movingBodies();
  std::atomic<bool> allFinite{true};
  WorkerPool::forEachOn(workers, bodies.size(), kBodiesPerCheck, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      if (finiteMotion(*bodies[i])) continue;
      // Chunks only ever write false, so their order doesn't matter. One bad body is enough to
      // start the full walk, hence the early return.
      allFinite.store(false, std::memory_order_relaxed);
      return;
    }
  });
  if (allFinite) return;
  // Runs on the calling thread, because it changes the world, and tests each body again, as the
  // parallel pass did not note which one failed.
  entries.forEach([&](ColliderId, ColliderEntry& entry) {
    if (!entry.inWorld || !entry.hasBody() || finiteMotion(*entry.object)) return;
    Log::error("physics: a body's motion became non-finite; it is taken out of the world");
    // Without this a later refresh would put the body straight back. The entry and its ids stay
    // valid.
    entry.enabled = false;
    removeFromWorld(entry);
  });
}

// ---- PhysicsWorld: colliders ------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const WorldSettings& settings)
    : impl_(std::make_unique<Impl>(settings)), workers_(settings.workers) {}
// Defaulted here, where Impl is a complete type, as its unique_ptr needs in order to delete it.
PhysicsWorld::~PhysicsWorld() = default;

ColliderId PhysicsWorld::createCollider(const ColliderDesc& desc) { return create(desc, nullptr); }

BodyId PhysicsWorld::createBody(const ColliderDesc& collider, const BodyDesc& body) {
  if (collider.shape.type == ShapeType::mesh) {
    Log::error("physics: a triangle-mesh collider cannot carry a rigid body");
    return {};
  }
  return bodyOf(create(collider, &body));
}

// The common path of createCollider and createBody; a null body makes a static collider.
// applyMotionKind comes last because it puts the object into the world, and by then shape, flags
// and body state must be final.
ColliderId PhysicsWorld::create(const ColliderDesc& desc, const BodyDesc* body) {
  assert(validLayer(desc.layer));
  const ColliderId id = impl_->entries.add(ColliderEntry{});
  ColliderEntry& entry = *impl_->entries.get(id);
  // Grows with each collider, whereas slots get used again; the queries order their results and
  // break ties by it.
  entry.serial = impl_->nextSerial++;
  entry.shapeDesc = desc.shape;
  entry.layer = desc.layer;
  entry.trigger = desc.trigger;
  entry.enabled = desc.enabled;
  entry.group = desc.group;
  entry.readsTriggerContacts = desc.readsTriggerContacts;
  entry.userData = desc.userData;
  buildShape(entry);
  // Mass 0 and no motion state: applyMotionKind sets the real mass, and poses pass through the
  // world transform directly.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, entry.shape.get());
  info.m_startWorldTransform = toTransform(desc.pose);
  info.m_friction = desc.friction;
  info.m_restitution = desc.restitution;
  entry.object = std::make_unique<btRigidBody>(info);
  entry.object->setUserIndex(static_cast<int>(id.slot));
  entry.object->setUserIndex2(static_cast<int>(id.generation));
  // Must match the number of trigger entries exactly, for at 0 the trigger search skips the
  // manifolds altogether.
  if (entry.trigger) ++impl_->triggerCount;
  if (body) {
    assert(body->mass > 0);
    // Has to come before applyMotionKind, which would otherwise take the entry for a static one.
    entry.bodyGeneration = impl_->takeBodyGeneration();
    entry.body = *body;
  }
  impl_->applyResponseFlags(entry);
  impl_->applyMotionKind(entry);
  return id;
}

// Takes any body on the collider with it, as both are one entry. The object must leave the world
// before the table frees it.
void PhysicsWorld::destroyCollider(ColliderId collider) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry) return;
  impl_->removeFromWorld(*entry);
  if (entry->trigger) --impl_->triggerCount;
  impl_->entries.remove(collider);
}

bool PhysicsWorld::isValid(ColliderId collider) const { return impl_->find(collider) != nullptr; }

int PhysicsWorld::colliderCount() const {
  return static_cast<int>(impl_->entries.size());
}

Pose PhysicsWorld::pose(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  if (!entry) return {};
  const btTransform& t = entry->object->getWorldTransform();
  return {toGlm(t.getOrigin()), toGlm(t.getRotation())};
}

// A jump rather than a movement: with the interpolation transform set as well, Bullet sees no
// distance travelled and derives no velocity for a kinematic body. moveKinematic is the way to
// move with a velocity.
void PhysicsWorld::setPose(ColliderId collider, const Pose& pose) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry) return;
  const btTransform t = toTransform(pose);
  entry->object->setWorldTransform(t);
  entry->object->setInterpolationWorldTransform(t);
  // A sleeping body would otherwise hang in its new place until something touched it.
  if (entry->hasBody()) entry->object->activate(true);
  if (!entry->inWorld) return;
  // The step doesn't refresh the boxes of static and sleeping objects, so the new box must be set
  // here, or queries and pairs would go by the old place.
  if (impl_->grid) detail::updateObjectAabb(impl_->world, *entry->object);
  else impl_->world.updateSingleAabb(entry->object.get());
}

bool PhysicsWorld::takesPosesAtOnce() const { return impl_->grid != nullptr; }

bool PhysicsWorld::enabled(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  return entry && entry->enabled;
}

void PhysicsWorld::setEnabled(ColliderId collider, bool enabled) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry || entry->enabled == enabled) return;
  entry->enabled = enabled;
  if (enabled) impl_->addToWorld(*entry);
  else impl_->removeFromWorld(*entry);
}

bool PhysicsWorld::isTrigger(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  return entry && entry->trigger;
}

void PhysicsWorld::setTrigger(ColliderId collider, bool trigger) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry || entry->trigger == trigger) return;
  entry->trigger = trigger;
  impl_->triggerCount += trigger ? 1 : -1;
  impl_->applyResponseFlags(*entry);
  // The refresh also renews the trigger bit in the proxy.
  impl_->refresh(*entry);  // drop contacts made under the old response
}

int PhysicsWorld::layer(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  return entry ? entry->layer : 0;
}

void PhysicsWorld::setLayer(ColliderId collider, int layer) {
  assert(validLayer(layer));
  ColliderEntry* entry = impl_->find(collider);
  if (!entry || entry->layer == layer) return;
  entry->layer = layer;
  impl_->refresh(*entry);
}

void PhysicsWorld::setFriction(ColliderId collider, float friction) {
  if (ColliderEntry* entry = impl_->find(collider)) entry->object->setFriction(friction);
}

void PhysicsWorld::setGroup(ColliderId collider, uint32_t group) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry || entry->group == group) return;
  entry->group = group;
  impl_->refresh(*entry);
}

uint64_t PhysicsWorld::userData(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  return entry ? entry->userData : 0;
}

void PhysicsWorld::setUserData(ColliderId collider, uint64_t data) {
  if (ColliderEntry* entry = impl_->find(collider)) entry->userData = data;
}

// For a stale id the reference is to a shared default shape; otherwise it points into the entry
// and ends with the collider.
const Shape& PhysicsWorld::shape(ColliderId collider) const {
  static const Shape none;
  const ColliderEntry* entry = impl_->find(collider);
  return entry ? entry->shapeDesc : none;
}

// ---- PhysicsWorld: bodies ---------------------------------------------------------------------

BodyId PhysicsWorld::attachBody(ColliderId collider, const BodyDesc& desc) {
  ColliderEntry* entry = impl_->find(collider);
  if (!entry) return {};
  if (entry->shapeDesc.type == ShapeType::mesh) {
    Log::error("physics: a triangle-mesh collider cannot carry a rigid body");
    return {};
  }
  assert(desc.mass > 0);
  // Attaching to a collider that already has a body keeps the generation, so ids handed out before
  // stay valid and only the description changes.
  if (!entry->hasBody()) entry->bodyGeneration = impl_->takeBodyGeneration();
  entry->body = desc;
  impl_->applyMotionKind(*entry);
  return {collider.slot, entry->bodyGeneration};
}

// The collider remains as a static one, with its own id still good. Generation 0 makes each BodyId
// held for it stale.
void PhysicsWorld::detachBody(BodyId body) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry) return;
  entry->bodyGeneration = 0;
  entry->body = BodyDesc{};
  impl_->applyMotionKind(*entry);
}

bool PhysicsWorld::isValid(BodyId body) const { return impl_->find(body) != nullptr; }

BodyId PhysicsWorld::bodyOf(ColliderId collider) const {
  const ColliderEntry* entry = impl_->find(collider);
  if (!entry || !entry->hasBody()) return {};
  return {collider.slot, entry->bodyGeneration};
}

ColliderId PhysicsWorld::colliderOf(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry ? impl_->idOf(*entry) : ColliderId{};
}

float PhysicsWorld::mass(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry ? entry->body.mass : 0.0f;
}

void PhysicsWorld::setMass(BodyId body, float mass) {
  ColliderEntry* entry = impl_->find(body);
  // Bullet reads mass 0 as immovable, so such values are ignored and the old mass stays.
  if (!entry || mass <= 0) return;
  entry->body.mass = mass;
  if (entry->body.kinematic) return;  // taken up when it turns dynamic
  btVector3 inertia(0, 0, 0);
  entry->shape->calculateLocalInertia(mass, inertia);
  entry->object->setMassProps(mass, inertia);
  entry->object->updateInertiaTensor();
}

bool PhysicsWorld::isKinematic(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry && entry->body.kinematic;
}

// Turning kinematic clears the velocities; turning dynamic leaves them alone, so a body moved by
// moveKinematic carries on with the velocity Bullet last derived for it.
void PhysicsWorld::setKinematic(BodyId body, bool kinematic) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic == kinematic) return;
  entry->body.kinematic = kinematic;
  impl_->applyMotionKind(*entry);
}

void PhysicsWorld::moveKinematic(BodyId body, const Pose& pose) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || !entry->body.kinematic) return;
  // Bullet derives the kinematic velocity from the last saved pose to this one at the next step.
  entry->object->setWorldTransform(toTransform(pose));
}

Vec3 PhysicsWorld::velocity(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry ? toGlm(entry->object->getLinearVelocity()) : Vec3(0.0f);
}

void PhysicsWorld::setVelocity(BodyId body, Vec3 velocity) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic) return;
  entry->object->setLinearVelocity(toBt(velocity));
  // A sleeping body isn't moved by the step, so the new velocity would have no effect until it
  // woke.
  entry->object->activate(true);
}

Vec3 PhysicsWorld::angularVelocity(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry ? toGlm(entry->object->getAngularVelocity()) : Vec3(0.0f);
}

void PhysicsWorld::setAngularVelocity(BodyId body, Vec3 velocity) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic) return;
  entry->object->setAngularVelocity(toBt(velocity));
  entry->object->activate(true);
}

void PhysicsWorld::setUseGravity(BodyId body, bool useGravity) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.useGravity == useGravity) return;
  entry->body.useGravity = useGravity;
  // Also sets the body active, so one that slept in mid-air starts to fall when gravity comes on.
  impl_->applyMotionKind(*entry);
}

void PhysicsWorld::setDamping(BodyId body, float linear, float angular) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry) return;
  entry->body.linearDamping = linear;
  entry->body.angularDamping = angular;
  entry->object->setDamping(linear, angular);
}

void PhysicsWorld::setCanSleep(BodyId body, bool canSleep) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.canSleep == canSleep) return;
  entry->body.canSleep = canSleep;
  // A kinematic body stays awake regardless; the stored choice takes effect when applyMotionKind
  // makes it dynamic.
  if (entry->body.kinematic) return;
  entry->object->forceActivationState(canSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  // Starts the count of quiet time afresh, so that the body doesn't fall asleep on time gathered
  // earlier.
  entry->object->setDeactivationTime(0);
}

bool PhysicsWorld::isSleeping(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry && entry->object->getActivationState() == ISLAND_SLEEPING;
}

// Force and acceleration gather until the next step, while impulse and velocityChange alter the
// velocity at once. With mass 2 and a value of 4, impulse adds 4 / 2 = 2 to the speed and
// velocityChange adds 4; acceleration applies a force of 8, which again accelerates by 4.
void PhysicsWorld::addForce(BodyId body, Vec3 force, ForceMode mode) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic) return;
  btRigidBody& object = *entry->object;
  const btVector3 f = toBt(force);
  switch (mode) {
    case ForceMode::force: object.applyCentralForce(f); break;
    case ForceMode::impulse: object.applyCentralImpulse(f); break;
    case ForceMode::acceleration: object.applyCentralForce(f * entry->body.mass); break;
    case ForceMode::velocityChange: object.setLinearVelocity(object.getLinearVelocity() + f); break;
  }
  object.activate(true);
}

void PhysicsWorld::addForceAtPosition(BodyId body, Vec3 force, Vec3 position, ForceMode mode) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic) return;
  btRigidBody& object = *entry->object;
  // Bullet wants the point relative to the centre of mass, in world axes; a force through the
  // centre gives no spin.
  const btVector3 arm = toBt(position) - object.getCenterOfMassPosition();
  btVector3 f = toBt(force);
  // Multiplying by the mass turns the two mass-free modes into a plain force or impulse, so that
  // two calls cover all four modes.
  if (mode == ForceMode::acceleration || mode == ForceMode::velocityChange) f *= entry->body.mass;
  if (mode == ForceMode::force || mode == ForceMode::acceleration) object.applyForce(f, arm);
  else object.applyImpulse(f, arm);
  object.activate(true);
}

void PhysicsWorld::addTorque(BodyId body, Vec3 torque, ForceMode mode) {
  ColliderEntry* entry = impl_->find(body);
  if (!entry || entry->body.kinematic) return;
  btRigidBody& object = *entry->object;
  if (mode == ForceMode::force || mode == ForceMode::acceleration) object.applyTorque(toBt(torque));
  else object.applyTorqueImpulse(toBt(torque));
  object.activate(true);
}

// ---- PhysicsWorld: layers and stepping --------------------------------------------------------

void PhysicsWorld::setLayerCollision(int layerA, int layerB, bool collide) {
  assert(validLayer(layerA) && validLayer(layerB));
  // Spares the walk over all entries, and the loss of their contacts, when nothing changes.
  if (layersCollide(layerA, layerB) == collide) return;
  // Both masks must be written, because the broadphase filter looks at only one of them, whichever
  // collider comes first in the pair.
  auto set = [&](int a, int b) {
    if (collide) impl_->layerMasks[a] |= layerBit(b);
    else impl_->layerMasks[a] &= ~layerBit(b);
  };
  set(layerA, layerB);
  set(layerB, layerA);
  // Pairs already in the broadphase were admitted under the old rule: let them be found afresh.
  impl_->entries.forEach([&](ColliderId, ColliderEntry& entry) {
    if (entry.inWorld && (entry.layer == layerA || entry.layer == layerB)) impl_->refresh(entry);
  });
}

bool PhysicsWorld::layersCollide(int layerA, int layerB) const {
  assert(validLayer(layerA) && validLayer(layerB));
  return (impl_->layerMasks[layerA] & layerBit(layerB)) != 0;
}

// The listener is not owned: it must be removed before it is destroyed. One added twice is called
// twice, and a single removal takes out both.
void PhysicsWorld::addStepListener(StepListener* listener) { listeners_.push_back(listener); }

void PhysicsWorld::removeStepListener(StepListener* listener) {
  std::erase(listeners_, listener);
}

// Each part in a profile zone of its own, beside Bullet's (free unless a profiler listens).
namespace {
// A ragdoll's drive is a few microseconds: fewer are not worth another thread.
constexpr int kListenersPerChunk = 8;

// Hooks of different listeners may run at the same time on several threads, so a hook must not
// write to anything another listener uses.
void eachListener(WorkerPool* workers, const std::vector<StepListener*>& listeners, void (StepListener::*hook)()) {
  WorkerPool::forEachOn(workers, static_cast<int>(listeners.size()), kListenersPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) (listeners[static_cast<size_t>(i)]->*hook)();
  });
}
}  // namespace

void PhysicsWorld::step() {
  {
    BT_PROFILE("listeners before");
    eachListener(workers_, listeners_, &StepListener::beforeStep);
  }
  // Passing the same length as elapsed time and as substep, with at most one substep, makes each
  // call advance by exactly one step with no remainder.
  impl_->world.stepSimulation(kFixedStep, 1, kFixedStep);
  {
    BT_PROFILE("listeners after");
    eachListener(workers_, listeners_, &StepListener::afterStep);
    // One after another on the calling thread in the order of registration, for work that the
    // parallel hooks can't do.
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->afterStepInOrder();
  }
  ++stepCount_;
  {
    BT_PROFILE("finite guard");
    // Comes before the trigger search, so a body taken out here has lost its contacts and starts
    // none.
    impl_->guardAgainstNonFinite(workers_);
  }
  BT_PROFILE("trigger starts");
  // Replaces the list of the step before: it holds only contacts that began in this one.
  triggerContacts_ = impl_->collectTriggerStarts(workers_);
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() { return impl_->world; }

// The entry still owns the object; the pointer is good only until the collider is destroyed.
btRigidBody* PhysicsWorld::bulletBody(BodyId body) const {
  const ColliderEntry* entry = impl_->find(body);
  return entry ? entry->object.get() : nullptr;
}

}  // namespace bs::physics
