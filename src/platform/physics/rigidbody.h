#pragma once
// The Rigidbody component: makes its object's first collider a moving body. Dynamic bodies move
// their object after every fixed step; kinematic ones are moved by their object (they sweep to
// where the object is and push what they meet). Until the body exists (before its collider
// enters the world) the settings and any velocity are kept and applied when it does.
#include "platform/core/reflection.h"
#include "platform/physics/physics_world.h"

namespace bs {

class Collider;
using physics::ForceMode;

class Rigidbody : public Component {
 public:
  float mass() const { return mass_; }
  void setMass(float kilograms);  // > 0
  // A ragdoll's muscles turn kinematic with their controller's mode: this answers for the body.
  bool isKinematic() const;
  void setIsKinematic(bool kinematic);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use);
  // Drag slows the body by v / (1 + drag·dt) per step (0: none), as does angularDrag its spin.
  float drag() const { return drag_; }
  void setDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);

  Vec3 velocity() const;
  void setVelocity(Vec3 velocity);
  Vec3 angularVelocity() const;  // rad/s, world axes
  void setAngularVelocity(Vec3 velocity);

  // Force (N) and acceleration act over the next step; impulse and velocity change at once.
  void addForce(Vec3 force, ForceMode mode = ForceMode::force);
  void addForceAtPosition(Vec3 force, Vec3 position, ForceMode mode = ForceMode::force);
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::force);

  // The body's world pose (its object's pose after a step).
  Vec3 position() const;
  // The world-side handle while the body exists.
  physics::BodyId bodyId() const { return body_; }

  void awake() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<Rigidbody>& t);

  // Bodies and colliders sharing a group never collide (one ragdoll's muscles and the parts
  // carried on them). Takes effect for parts entering the world from now on.
  void setCollisionGroup(uint32_t group) { group_ = group; }

 private:
  friend class Collider;
  friend class Physics;
  physics::BodyDesc desc() const;
  uint32_t collisionGroup();
  void attach(physics::BodyId body);
  void applySettings();

  float mass_ = 1.0f;
  bool isKinematic_ = false;
  bool useGravity_ = true;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  Vec3 pendingVelocity_{0.0f};
  Vec3 pendingAngularVelocity_{0.0f};
  physics::BodyId body_;
  bool removed_ = false;
  uint32_t group_ = 0;
};

}  // namespace bs
