/*
 * Puts collider components into the physics world and takes them out again. Entering builds a
 * descriptor from the object's pose, layer and scaled shape and makes either a body or a bare
 * static collider; leaving destroys it, so a change of shape is a leave followed by an enter. An
 * adopted collider, made by another layer, is switched on and off instead. While id_ is unset, the
 * setters just store their value, and the next entry reads it.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"

namespace bs {

namespace {

// Slot in the high 32 bits, generation in the low: slot 2, generation 5 gives 0x0000000200000005.
uint64_t packHandle(HandleId id) { return (uint64_t(id.slot) << 32) | id.generation; }

// A mirrored object has a negative scale, which would turn extents and radii negative.
Vec3 absScale(Vec3 s) { return {std::abs(s.x), std::abs(s.y), std::abs(s.z)}; }

// Lies at y = 0 and ignores size.y.
std::shared_ptr<const physics::TriangleMesh> planeMesh(Vec3 size) {
  auto mesh = std::make_shared<physics::TriangleMesh>();
  const float x = size.x * 0.5f, z = size.z * 0.5f;
  mesh->vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  mesh->indices = {0, 2, 1, 0, 3, 2};  // facing up
  return mesh;
}

std::shared_ptr<const physics::TriangleMesh> boxMesh(Vec3 size) {
  auto mesh = std::make_shared<physics::TriangleMesh>();
  const Vec3 h = size * 0.5f;
  // The bits of i pick the signs: 1 for x, 2 for y, 4 for z, so corner 5 is (+x, -y, +z). The
  // indices below rely on this numbering to wind every face outwards.
  for (int i = 0; i < 8; ++i) mesh->vertices.emplace_back(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
  mesh->indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return mesh;
}

}  // namespace

// ---- Collider ----------------------------------------------------------------------------------

// Made before it joins an object, so it has no engine of its own to ask yet.
Collider::Collider() : order_(Engine::running().system<Physics>().nextOrder()) {}

Rigidbody* Collider::attachedRigidbody() const {
  for (Transform* t = &transform(); t; t = t->parent()) {
    // A Rigidbody marked removed is passed over, and the search goes on to the parents.
    if (Rigidbody* rb = t->object().getComponent<Rigidbody>(); rb && !rb->removed_) return rb;
  }
  return nullptr;
}

Vec3 Collider::position() const {
  physics::PhysicsWorld& world = engine().system<Physics>().world();
  return world.isValid(id_) ? world.pose(id_).position : transform().position();
}

void Collider::setIsTrigger(bool trigger) {
  isTrigger_ = trigger;
  if (id_) engine().system<Physics>().world().setTrigger(id_, trigger);
}

void Collider::setCenter(Vec3 center) {
  center_ = center;
  rebuild();
}

void Collider::setFriction(float friction) {
  friction_ = friction;
  if (id_) engine().system<Physics>().world().setFriction(id_, friction);
}

void Collider::onEnable() { enterWorld(); }
void Collider::onDisable() { leaveWorld(); }
void Collider::onDestroy() { leaveWorld(); }

void Collider::setCollisionGroup(uint32_t group) {
  group_ = group;
  if (id_ && !adopted_) engine().system<Physics>().world().setGroup(id_, group);
}

// Out of the world there is nothing to redo, and an adopted shape belongs to the layer that made
// it. Otherwise id_ is replaced, so a ColliderId taken earlier no longer names this collider.
void Collider::rebuild() {
  if (!id_ || adopted_) return;
  leaveWorld();
  enterWorld();
}

void Collider::enterWorld() {
  Physics& physics = engine().system<Physics>();
  physics::PhysicsWorld& world = physics.world();
  if (adopted_) {
    // The layer may have removed its collider in the meantime.
    if (world.isValid(id_)) {
      world.setEnabled(id_, true);
      physics.add(*this);
    }
    return;
  }
  if (id_) return;
  Object& o = object();
  physics::ColliderDesc desc;
  desc.shape = makeShape(absScale(o.transform().lossyScale()));
  desc.pose = {o.transform().position(), o.transform().rotation()};
  desc.layer = o.layer();
  desc.trigger = isTrigger_;
  desc.readsTriggerContacts = readsTriggerContacts_;
  desc.friction = friction_;
  desc.userData = packHandle(handleId());
  Rigidbody* rb = o.getComponent<Rigidbody>();
  if (rb && rb->removed_) rb = nullptr;
  Rigidbody* attached = rb ? rb : attachedRigidbody();
  desc.group = attached ? attached->collisionGroup() : group_;  // a body's parts never push each other
  // The first non-mesh collider to enter finds the Rigidbody without a body and carries it. A
  // second one on the same object finds body_ set and becomes a follower below; a mesh falls
  // through to the static case.
  if (rb && !rb->body_ && desc.shape.type != physics::ShapeType::mesh) {
    body_ = world.createBody(desc, rb->desc());
    id_ = world.colliderOf(body_);
    rb->attach(body_);
  } else if (attached && desc.shape.type != physics::ShapeType::mesh) {
    // A part of a body on a child object: carried along kinematically by its object, so it
    // meets static things (triggers included) as the body does.
    physics::BodyDesc follower;
    follower.kinematic = true;
    body_ = world.createBody(desc, follower);
    id_ = world.colliderOf(body_);
  } else {
    id_ = world.createCollider(desc);
  }
  synced_ = desc.pose;
  syncedLayer_ = desc.layer;
  physics.add(*this);
}

void Collider::leaveWorld() {
  Physics& physics = engine().system<Physics>();
  physics::PhysicsWorld& world = physics.world();
  physics.remove(*this);
  if (adopted_) {
    world.setEnabled(id_, false);  // the layer that made it removes it
    return;
  }
  // Disabling and then destroying calls this twice; the second call ends here.
  if (!id_) return;
  if (body_) {
    // The body's motion is kept on the Rigidbody for when a collider carries it again.
    for (Rigidbody* rb : object().getComponents<Rigidbody>()) {
      // A follower's body matches no Rigidbody, so just the carrier hands its motion back. This
      // must come before the collider is destroyed, while the velocities can still be read.
      if (rb->body_ != body_) continue;
      rb->pendingVelocity_ = world.velocity(body_);
      rb->pendingAngularVelocity_ = world.angularVelocity(body_);
      rb->body_ = {};
    }
  }
  world.destroyCollider(id_);
  id_ = {};
  body_ = {};
}

void Collider::adopt(physics::ColliderId collider, physics::BodyId body) {
  Physics& physics = engine().system<Physics>();
  // Its own collider goes first, as overwriting id_ would leave that one in the world with no
  // owner.
  if (!adopted_ && id_) leaveWorld();
  adopted_ = true;
  id_ = collider;
  body_ = body;
  physics::PhysicsWorld& world = physics.world();
  world.setUserData(id_, packHandle(handleId()));
  world.setLayer(id_, object().layer());
  syncedLayer_ = object().layer();
  if (Rigidbody* rb = object().getComponent<Rigidbody>()) rb->body_ = body;
  if (isActiveAndEnabled()) {
    physics.add(*this);
  } else {
    world.setEnabled(id_, false);
  }
}

// adopted_ stays set, so enabling later does not build a collider from the fields.
void Collider::release() {
  if (!adopted_) return;
  engine().system<Physics>().remove(*this);
  if (Rigidbody* rb = object().getComponent<Rigidbody>(); rb && rb->body_ == body_) rb->body_ = {};
  id_ = {};
  body_ = {};
}

void Collider::reflect(TypeBuilder<Collider>& t) {
  t.field("isTrigger", &Collider::isTrigger_)
      .field("center", &Collider::center_)
      .field("friction", &Collider::friction_)
      .field("readsTriggerContacts", &Collider::readsTriggerContacts_);
}
BS_REFLECT(Collider);

// ---- shapes ------------------------------------------------------------------------------------

void BoxCollider::setSize(Vec3 size) {
  size_ = size;
  rebuild();
}

physics::Shape BoxCollider::makeShape(Vec3 scale) const {
  // Half extents: size 2 at scale 3 gives 3. The floor of 1e-3 keeps a zero size from making a
  // flat box.
  return physics::Shape::box(glm::max(absScale(size_) * scale * 0.5f, Vec3(1e-3f)), center_ * scale);
}

void BoxCollider::reflect(TypeBuilder<BoxCollider>& t) { t.base<Collider>().field("size", &BoxCollider::size_); }
BS_REFLECT(BoxCollider);

void SphereCollider::setRadius(float radius) {
  radius_ = radius;
  rebuild();
}

physics::Shape SphereCollider::makeShape(Vec3 scale) const {
  // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 2, 1) becomes 1.
  const float s = std::max({scale.x, scale.y, scale.z});
  return physics::Shape::sphere(std::max(radius_ * s, 1e-3f), center_ * scale);
}

void SphereCollider::reflect(TypeBuilder<SphereCollider>& t) {
  t.base<Collider>().field("radius", &SphereCollider::radius_);
}
BS_REFLECT(SphereCollider);

void CapsuleCollider::setRadius(float radius) {
  radius_ = radius;
  rebuild();
}

void CapsuleCollider::setHeight(float height) {
  height_ = height;
  rebuild();
}

physics::Shape CapsuleCollider::makeShape(Vec3 scale) const {
  const float radius = std::max(radius_ * std::max(scale.x, scale.z), 1e-3f);
  // Height never drops below two radii: radius 0.5 and height 2 at scale (3, 1, 1) give radius 1.5
  // and height 3, a ball.
  return physics::Shape::capsule(radius, std::max(height_ * scale.y, 2 * radius), center_ * scale);
}

void CapsuleCollider::reflect(TypeBuilder<CapsuleCollider>& t) {
  t.base<Collider>().field("radius", &CapsuleCollider::radius_).field("height", &CapsuleCollider::height_);
}
BS_REFLECT(CapsuleCollider);

void MeshCollider::setMesh(std::shared_ptr<const physics::TriangleMesh> mesh) {
  mesh_ = std::move(mesh);
  rebuild();
}

// Without a set mesh, each call builds a new one from shape_ and size_; setting null returns to
// that.
std::shared_ptr<const physics::TriangleMesh> MeshCollider::mesh() const {
  if (mesh_) return mesh_;
  return shape_ == MeshShape::plane ? planeMesh(size_) : boxMesh(size_);
}

physics::Shape MeshCollider::makeShape(Vec3 scale) const {
  auto source = mesh();
  // Scaled in a copy, since the source is shared and const. With x scale 2 and centre 1, a vertex
  // at x = 5 lands at 12.
  auto scaled = std::make_shared<physics::TriangleMesh>(*source);
  for (Vec3& v : scaled->vertices) v = v * scale + center_ * scale;
  return physics::Shape::triangleMesh(std::move(scaled));
}

namespace {
// The names follow the order of the enumerators.
const bool meshShapeNames = registerEnum<MeshShape>({"plane", "box"});
}

void MeshCollider::reflect(TypeBuilder<MeshCollider>& t) {
  t.base<Collider>().field("shape", &MeshCollider::shape_).field("size", &MeshCollider::size_);
}
BS_REFLECT(MeshCollider);

}  // namespace bs
