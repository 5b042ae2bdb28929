#pragma once
// The World owns every live object and runs their lifecycle: bringing objects to life (awake,
// onEnable), starts, the per-frame hook lists, activation changes and deferred destruction.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace bs {

class Engine;

class World {
 public:
  explicit World(Engine& engine) : engine_(engine) {}
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  Engine& engine() const { return engine_; }

  // A new empty, active object at the origin (under `parent` when given), alive at once.
  Object* createObject(std::string name, Transform* parent = nullptr);
  // Removes the object (and its children) at the end of the frame; until then it still exists.
  void destroy(Object* object);
  // Removes it after `seconds` of scaled game time.
  void destroy(Object* object, float seconds);
  void destroy(Component* component);

  // Keeps a root object when another scene loads.
  void keepAcrossLoads(Object* object);

  // Lookups see active objects only, in creation order.
  Object* find(std::string_view name) const;
  Object* findWithTag(std::string_view tag) const;
  std::vector<Object*> findObjectsWithTag(std::string_view tag) const;
  int countWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  // Every object alive now (active or not), in creation order.
  const std::vector<Object*>& allObjects() const { return objects_; }
  std::vector<Object*> rootObjects() const;

  // Engine side ---------------------------------------------------------------------------------
  // Delivers awake/onEnable to a freshly built hierarchy (instantiation, scene load).
  void bringToLife(Object& root);
  void runPendingStarts();
  void runFixedUpdate();
  void runUpdate();
  // The posing pass, right after the update pass: every component that asked with requestPose()
  // in this frame's updates and is still active, enabled and not being destroyed gets its pose()
  // called, the calls spread over the engine's worker pool. Then the requests are forgotten.
  void runPoses();
  void runLateUpdate();
  // Due timed destroys and every pending destroy; called once at the end of each frame.
  void flushDestroys();
  // Destroys every root not kept across loads, at once (scene change).
  void unloadScene();
  // Destroys everything at once (tests, shutdown).
  void clear();

  // Called once an object's components are disabled by deactivation or destruction, so that the
  // routines they own end (wired by the engine to the routine scheduler).
  std::function<void(Component&)> onComponentStopped;

  // Asks for the component's pose() in this frame's posing pass (once per request).
  void requestPose(Component& component);

  // Internal: registration of new objects and components.
  void registerObject(Object& object);
  void registerComponent(Component& component);
  void setActive(Object& object, bool active);
  void setComponentEnabled(Component& component, bool enabled);

 private:
  friend class Template;  // removes the copies it builds for inspection at once
  void deliverEnable(Object& object);
  void deliverDisable(Object& object);
  void destroyNow(Object& object);
  void destroyNow(const std::vector<Ref<Object>>& roots);
  void stopSubtree(Object& root, std::vector<Object*>& doomed);
  void compactLists();
  bool goingAway(const Component& component) const;

  // A pose (an animator's dozen bones) is a microsecond or two: fewer are not worth a thread.
  static constexpr int kPosesPerChunk = 16;

  Engine& engine_;
  std::vector<Object*> objects_;
  std::vector<Component*> hookLists_[3];
  std::vector<Ref<Component>> pendingStarts_;
  std::vector<Ref<Component>> poseRequests_;
  std::vector<Component*> posing_;  // the requests that still stand, during the posing pass
  std::vector<Ref<Object>> pendingDestroys_;
  std::vector<Ref<Component>> pendingComponentDestroys_;
  struct TimedDestroy {
    Ref<Object> object;
    double due;
  };
  std::vector<TimedDestroy> timedDestroys_;
  uint64_t nextSerial_ = 1;
  bool listsDirty_ = false;
};

// Shorthands used by game code: an object is made in its parent's world (else the running
// engine's: a root object of game code that names no world) and destroyed by its own.
inline Object* createObject(std::string name, Transform* parent = nullptr) {
  World& world = parent ? parent->object().world() : Engine::running().world();
  return world.createObject(std::move(name), parent);
}
inline void destroy(Object* object) {
  if (object) object->world().destroy(object);
}
inline void destroy(Object* object, float seconds) {
  if (object) object->world().destroy(object, seconds);
}

template <class T>
T* World::findObjectOfType() const {
  for (Object* o : objects_) {
    if (!o->activeInHierarchy()) continue;
    if (T* t = o->getComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType() const {
  std::vector<T*> out;
  for (Object* o : objects_) {
    if (!o->activeInHierarchy()) continue;
    for (T* t : o->getComponents<T>()) out.push_back(t);
  }
  return out;
}

}  // namespace bs
