/*
 * Keeps a component's mass, drag and velocity settings and passes them to the physics world
 * through a body handle. Before attach() the setters only fill fields; desc() then packs the
 * settings for a new body and attach() adds the stored velocities. Once the handle is set,
 * changing a setting sends the whole set again through applySettings(), while velocities and
 * forces go straight to the world. Adding or removing the component rebuilds the collider
 * concerned.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace bs {

namespace {

physics::PhysicsWorld& bodiesOf(const Component& body) { return body.engine().system<Physics>().world(); }

// Bullet damps by (1 - d)^dt each step; drag asks for 1 / (1 + drag·dt). Equal when
// d = 1 - (1 / (1 + drag·dt))^(1/dt).
float dampingOf(float drag) {
  // The negated test gives 0 for NaN as well as for zero and negative drag.
  if (!(drag > 0)) return 0.0f;
  const float dt = physics::kFixedStep;
  // Drag 1 at 0.02 s gives 1 - (1 / 1.02)^50, about 0.63; Bullet then keeps 0.37^0.02, about 0.98
  // of the speed per step, which is 1 / 1.02.
  return std::clamp(1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

physics::BodyDesc Rigidbody::desc() const {
  physics::BodyDesc d;
  d.mass = mass_;
  d.kinematic = isKinematic_;
  d.useGravity = useGravity_;
  d.linearDamping = dampingOf(drag_);
  d.angularDamping = dampingOf(angularDrag_);
  return d;
}

uint32_t Rigidbody::collisionGroup() {
  // 0 means no group and the world numbers groups from 1, so a number is drawn on first use and
  // kept.
  if (group_ == 0) group_ = bodiesOf(*this).newCollisionGroup();
  return group_;
}

void Rigidbody::attach(physics::BodyId body) {
  body_ = body;
  // A kinematic body follows its object, so the stored velocities are not handed to it.
  if (!isKinematic_) {
    bodiesOf(*this).setVelocity(body_, pendingVelocity_);
    bodiesOf(*this).setAngularVelocity(body_, pendingAngularVelocity_);
  }
}

void Rigidbody::applySettings() {
  if (!body_) return;
  bodiesOf(*this).setMass(body_, mass_);
  bodiesOf(*this).setKinematic(body_, isKinematic_);
  bodiesOf(*this).setUseGravity(body_, useGravity_);
  bodiesOf(*this).setDamping(body_, dampingOf(drag_), dampingOf(angularDrag_));
}

void Rigidbody::setMass(float kilograms) {
  if (!(kilograms > 0)) {
    Log::error(object().path() + ": a Rigidbody's mass must be above 0, got " + std::to_string(kilograms));
    return;
  }
  mass_ = kilograms;
  applySettings();
}

bool Rigidbody::isKinematic() const { return body_ ? bodiesOf(*this).isKinematic(body_) : isKinematic_; }

void Rigidbody::setIsKinematic(bool kinematic) {
  isKinematic_ = kinematic;
  applySettings();
}

void Rigidbody::setUseGravity(bool use) {
  useGravity_ = use;
  applySettings();
}

void Rigidbody::setDrag(float drag) {
  // With 0 as the first argument, std::max turns NaN into 0 too.
  drag_ = std::max(0.0f, drag);
  applySettings();
}

void Rigidbody::setAngularDrag(float drag) {
  angularDrag_ = std::max(0.0f, drag);
  applySettings();
}

Vec3 Rigidbody::velocity() const { return body_ ? bodiesOf(*this).velocity(body_) : pendingVelocity_; }

void Rigidbody::setVelocity(Vec3 velocity) {
  if (body_) bodiesOf(*this).setVelocity(body_, velocity);
  else pendingVelocity_ = velocity;
}

Vec3 Rigidbody::angularVelocity() const { return body_ ? bodiesOf(*this).angularVelocity(body_) : pendingAngularVelocity_; }

void Rigidbody::setAngularVelocity(Vec3 velocity) {
  if (body_) bodiesOf(*this).setAngularVelocity(body_, velocity);
  else pendingAngularVelocity_ = velocity;
}

void Rigidbody::addForce(Vec3 force, ForceMode mode) {
  // A push made before the body exists is dropped; unlike a velocity, it is not kept for attach().
  if (body_) bodiesOf(*this).addForce(body_, force, mode);
}

void Rigidbody::addForceAtPosition(Vec3 force, Vec3 position, ForceMode mode) {
  if (body_) bodiesOf(*this).addForceAtPosition(body_, force, position, mode);
}

void Rigidbody::addTorque(Vec3 torque, ForceMode mode) {
  if (body_) bodiesOf(*this).addTorque(body_, torque, mode);
}

Vec3 Rigidbody::position() const {
  return body_ ? bodiesOf(*this).pose(bodiesOf(*this).colliderOf(body_)).position : transform().position();
}

// A Rigidbody added to an object whose collider is already in the world turns that collider
// into its body.
void Rigidbody::awake() {
  if (body_) return;
  for (Collider* c : object().getComponents<Collider>()) {
    if (c->adopted_ || !c->id_) continue;
    // Only the shape's type is read, so a unit scale will do. A mesh can never have a body, so the
    // search goes on to the next collider.
    if (c->makeShape(Vec3(1)).type == physics::ShapeType::mesh) continue;
    c->rebuild();
    break;
  }
}

void Rigidbody::onDestroy() {
  // Set before the rebuilds below, so they run with the flag already up.
  removed_ = true;
  if (!body_ || object().isBeingDestroyed()) return;
  for (Collider* c : object().getComponents<Collider>()) {
    if (c->body_ == body_ && !c->adopted_) c->rebuild();  // stays where it is, static
  }
}

void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
  t.field("mass", &Rigidbody::mass_)
      .field("isKinematic", &Rigidbody::isKinematic_)
      .field("useGravity", &Rigidbody::useGravity_)
      .field("drag", &Rigidbody::drag_)
      .field("angularDrag", &Rigidbody::angularDrag_)
      .field("velocity", &Rigidbody::pendingVelocity_);
}
BS_REFLECT(Rigidbody);

namespace {
const bool forceModeNames = registerEnum<ForceMode>({"force", "impulse", "acceleration", "velocityChange"});
}

}  // namespace bs
