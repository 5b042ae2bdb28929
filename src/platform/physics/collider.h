#pragma once
// Collider components: the shapes an object has in the physics world. A collider on an object
// with a Rigidbody moves with that body (the first collider of the object carries it); any other
// collider is static and follows its object's transform each fixed step. The object's layer is
// the collider's layer. Disabling the collider or deactivating its object takes it out of the
// world; enabling puts it back where its object is.
#include <memory>

#include "platform/core/reflection.h"
#include "platform/physics/physics_world.h"

namespace bs {

class Rigidbody;

class Collider : public Component {
 public:
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger);
  // Offset of the shape from the object's origin, in the object's axes.
  Vec3 center() const { return center_; }
  void setCenter(Vec3 center);
  float friction() const { return friction_; }
  void setFriction(float friction);

  // The body that moves this collider: the Rigidbody of its object, else of the nearest parent
  // that has one (a child collider of a body moves with its object but is not part of the body).
  Rigidbody* attachedRigidbody() const;

  // The collider's world-side handle while it is in the world (invalid while disabled).
  physics::ColliderId colliderId() const { return id_; }
  // The world pose the collider has in the physics world (its object's pose after a step).
  Vec3 position() const;
  // Colliders sharing a non-zero group never collide. A collider carried by a body takes the
  // body's group instead; this one is for static colliders (a unit's own trigger capsule next to
  // its ragdoll's muscles).
  void setCollisionGroup(uint32_t group);

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<Collider>& t);

 protected:
  Collider();
  // The shape in the object's axes at the object's scale.
  virtual physics::Shape makeShape(Vec3 scale) const = 0;
  // Rebuilds the world collider after a change of shape (keeps a body's velocity).
  void rebuild();

  bool isTrigger_ = false;
  // False when no component on this collider's object (or its body's) reads trigger contacts:
  // a trigger pair of which neither side reads them is never made (physics::ColliderDesc).
  bool readsTriggerContacts_ = true;
  Vec3 center_{0.0f};
  float friction_ = 0.6f;

 private:
  friend class Physics;
  friend class Rigidbody;
  friend class RagdollController;
  void enterWorld();
  void leaveWorld();
  // Takes a collider (and body) that a platform layer made itself, such as a ragdoll muscle: the
  // layer moves it, this component mirrors it on the object and answers queries for it.
  void adopt(physics::ColliderId collider, physics::BodyId body);
  // Lets go of an adopted collider whose layer is removing it.
  void release();

  physics::ColliderId id_;
  physics::BodyId body_;  // set when this collider carries its object's Rigidbody
  bool adopted_ = false;
  uint64_t order_ = 0;  // creation order, for stable query results and delivery
  physics::Pose synced_;  // the object's pose as last exchanged with the world
  int syncedLayer_ = 0;
  uint32_t group_ = 0;
};

class BoxCollider : public Collider {
 public:
  Vec3 size() const { return size_; }
  void setSize(Vec3 size);
  static void reflect(TypeBuilder<BoxCollider>& t);

 protected:
  physics::Shape makeShape(Vec3 scale) const override;

 private:
  Vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float radius);
  static void reflect(TypeBuilder<SphereCollider>& t);

 protected:
  physics::Shape makeShape(Vec3 scale) const override;

 private:
  float radius_ = 0.5f;
};

// Upright along the object's y axis; height is tip to tip (at least twice the radius).
class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  float height() const { return height_; }
  void setRadius(float radius);
  void setHeight(float height);
  static void reflect(TypeBuilder<CapsuleCollider>& t);

 protected:
  physics::Shape makeShape(Vec3 scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
};

enum class MeshShape { plane, box };

// A static triangle mesh. Content gives a plane (size.x by size.z, facing up, through the object's
// origin) or a box (size, centred); code may hand it any mesh. It never carries a body.
class MeshCollider : public Collider {
 public:
  void setMesh(std::shared_ptr<const physics::TriangleMesh> mesh);
  // The mesh in the object's axes (built from the fields until setMesh is called).
  std::shared_ptr<const physics::TriangleMesh> mesh() const;
  static void reflect(TypeBuilder<MeshCollider>& t);

 protected:
  physics::Shape makeShape(Vec3 scale) const override;

 private:
  MeshShape shape_ = MeshShape::plane;
  Vec3 size_{10.0f, 1.0f, 10.0f};
  std::shared_ptr<const physics::TriangleMesh> mesh_;
};

}  // namespace bs
