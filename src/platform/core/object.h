#pragma once
// Objects, their transforms and their components. Objects live in the World (world.h); game code
// keeps Ref handles across frames, raw pointers only within a call.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace bs {

class Object;
class Component;
class World;
class Engine;
class Routine;
using RoutineHandle = SlotHandle<struct RoutineTag>;
class Collider;
struct TypeInfo;

class Transform {
 public:
  explicit Transform(Object& owner) : object_(owner) {}

  Object& object() const { return object_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
  void setLocalPosition(Vec3 p) { localPosition_ = p; }
  void setLocalRotation(Quat q) { localRotation_ = glm::normalize(q); }
  void setLocalEulerAngles(Vec3 degrees) { localRotation_ = eulerToQuat(degrees); }
  void setLocalScale(Vec3 s) { localScale_ = s; }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return quatToEuler(rotation()); }
  Vec3 lossyScale() const;
  void setPosition(Vec3 worldPosition);
  void setRotation(Quat worldRotation);
  void setEulerAngles(Vec3 degrees) { setRotation(eulerToQuat(degrees)); }
  void setPositionAndRotation(Vec3 worldPosition, Quat worldRotation);

  Vec3 forward() const { return forwardOf(rotation()); }
  Vec3 right() const { return rightOf(rotation()); }
  Vec3 up() const { return upOf(rotation()); }
  // Turns so that forward points at the target (up leaning to worldUp).
  void lookAt(Vec3 target, Vec3 worldUp = Vec3(0, 1, 0));
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
  void rotate(Vec3 eulerDegrees) { setLocalRotation(localRotation_ * eulerToQuat(eulerDegrees)); }

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

  Transform* parent() const;
  Transform* root();
  // Reparents; with worldPositionStays the world pose is kept, else the local pose.
  void setParent(Transform* newParent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform& child(int index) const;
  // Descendant by a path of names separated by '/', relative to this transform ("" or "." is this).
  Transform* find(std::string_view path) const;
  bool isChildOf(const Transform& ancestor) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);

 private:
  friend class Object;
  friend class World;
  friend class ObjectTreeBuilder;
  Object& object_;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
};

class Component : public Handled {
  friend class ObjectTreeBuilder;

 public:
  Component() = default;
  virtual ~Component() = default;

  Object& object() const { return *object_; }
  // The world its object lives in, and that world's engine.
  World& world() const;
  Engine& engine() const;
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool compareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }
  // The registered type of this component (null for unregistered helper types).
  const TypeInfo* typeInfo() const;

  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;

  // Lifecycle hooks, called by the World in the frame order of the engine.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider&) {}
  // The work an update asked the World to do in its posing pass (World::requestPose). The
  // components that asked are posed at the same time on the worker pool: a pose may write only
  // objects that no other pose touches, and read nothing that another pose writes.
  virtual void pose() {}

  bool hasStarted() const { return started_; }
  // Whether its type has an update() of its own (the World calls it every frame).
  bool updates() const;

  // Routines and timed calls owned by this component (routine.h).
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopAllRoutines();
  void invoke(std::string_view operation, double seconds);
  void invokeRepeating(std::string_view operation, double seconds, double repeat);
  void cancelInvoke(std::string_view operation);
  bool isInvoking(std::string_view operation);

 private:
  friend class Object;
  friend class World;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
  bool live_ = false;           // enabled and its object active in the hierarchy (kept by the World)
  uint8_t hooks_ = 0;           // which of update/fixedUpdate/lateUpdate the type overrides
  uint64_t serial_ = 0;         // creation order
};

class Object : public Handled {
  friend class ObjectTreeBuilder;

 public:
  explicit Object(std::string name);
  ~Object();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args);
  // Adds a registered component type by its name; null when the name is not registered.
  Component* addComponent(const TypeInfo& type);

  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  Component* getComponent(const TypeInfo& type) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Slash-separated names from the root down to this object.
  std::string path() const;
  uint64_t serial() const { return serial_; }
  // The world that made this object (every object belongs to exactly one).
  World& world() const { return *world_; }
  Engine& engine() const;
  bool isBeingDestroyed() const { return destroying_; }
  bool keptAcrossLoads() const { return keepAcrossLoads_; }
  // The scene's device filter keeps objects only for touch or only for desktop devices.

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  void attach(std::unique_ptr<Component> component, const TypeInfo* type, uint8_t hooks);
  void refreshActiveInHierarchy(bool parentActive);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true once the World has brought the object to life
  bool alive_ = false;               // Awake/OnEnable delivery has been armed (instantiation finished)
  bool destroying_ = false;
  bool unlinking_ = false;  // in the subtree the World is deleting right now
  bool keepAcrossLoads_ = false;
  uint64_t serial_ = 0;
  World* world_ = nullptr;
  Transform transform_{*this};
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace bs

#include "platform/core/object_inl.h"
