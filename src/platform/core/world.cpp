#include "platform/core/world.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"

namespace bs {

World::~World() { clear(); }

void World::registerObject(Object& object) {
  object.world_ = this;
  object.serial_ = nextSerial_++;
  objects_.push_back(&object);
}

void World::registerComponent(Component& c) {
  c.serial_ = nextSerial_++;
  for (int hook = 0; hook < 3; hook++) {
    if (c.hooks_ & (1 << hook)) hookLists_[hook].push_back(&c);
  }
  pendingStarts_.push_back(Ref<Component>(c));
  Object& o = c.object();
  c.live_ = c.enabled_ && o.activeInHierarchy_;
  if (o.alive_ && o.activeInHierarchy_) {
    c.awoken_ = true;
    c.awake();
    if (c.enabled_ && o.activeInHierarchy_ && !c.enabledCalled_) {
      c.enabledCalled_ = true;
      c.onEnable();
    }
  }
}

Object* World::createObject(std::string name, Transform* parent) {
  auto* object = new Object(std::move(name));
  registerObject(*object);
  if (parent) object->transform().setParent(parent, false);
  bringToLife(*object);
  return object;
}

// Awake and OnEnable run object by object in tree order, each component's Awake right before its
// OnEnable, as the hierarchy becomes active.
void World::bringToLife(Object& root) {
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    o->alive_ = true;
    for (Object* child : o->transform_.children_) stack.push_back(child);
  }
  setActive(root, root.activeSelf_);
}

void World::setActive(Object& object, bool active) {
  object.activeSelf_ = active;
  const bool parentActive = !object.transform_.parent_ || object.transform_.parent_->activeInHierarchy_;
  const bool now = active && parentActive && object.alive_;
  if (now != object.activeInHierarchy_) {
    object.activeInHierarchy_ = now;
    if (now) {
      deliverEnable(object);
    } else {
      deliverDisable(object);
    }
  }
  // Children follow the hierarchy state. Iterate over a copy: hooks may reparent.
  const std::vector<Object*> children = object.transform_.children_;
  for (Object* child : children) {
    if (!child->alive_) continue;
    const bool childNow = child->activeSelf_ && object.activeInHierarchy_;
    if (childNow != child->activeInHierarchy_) setActive(*child, child->activeSelf_);
  }
}

void World::deliverEnable(Object& object) {
  // Components added by a hook are appended; index the live vector.
  for (size_t i = 0; i < object.components_.size(); i++) {
    Component& c = *object.components_[i];
    if (!object.activeInHierarchy_) return;
    c.live_ = c.enabled_;
    if (!c.awoken_) {
      c.awoken_ = true;
      c.awake();
    }
    if (c.enabled_ && !c.enabledCalled_ && object.activeInHierarchy_) {
      c.enabledCalled_ = true;
      c.onEnable();
    }
  }
}

void World::deliverDisable(Object& object) {
  for (size_t i = 0; i < object.components_.size(); i++) {
    Component& c = *object.components_[i];
    c.live_ = false;
    if (c.enabledCalled_) {
      c.enabledCalled_ = false;
      c.onDisable();
    }
    if (onComponentStopped) onComponentStopped(c);
  }
}

void World::setComponentEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  Object& o = c.object();
  c.live_ = enabled && o.activeInHierarchy_;
  if (!o.activeInHierarchy_) return;
  if (enabled && !c.enabledCalled_) {
    c.enabledCalled_ = true;
    c.onEnable();
    if (!c.started_) pendingStarts_.push_back(Ref<Component>(c));
  } else if (!enabled && c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.onDisable();
  }
}

void World::destroy(Object* object) {
  if (!object || object->destroying_) return;
  object->destroying_ = true;
  pendingDestroys_.push_back(Ref<Object>(object));
}

void World::destroy(Object* object, float seconds) {
  if (!object) return;
  if (seconds <= 0) {
    destroy(object);
    return;
  }
  timedDestroys_.push_back({Ref<Object>(object), Time::time() + seconds});
}

void World::destroy(Component* component) {
  if (component) pendingComponentDestroys_.push_back(Ref<Component>(component));
}

void World::keepAcrossLoads(Object* object) {
  if (!object) return;
  Transform* root = object->transform().root();
  root->object().keepAcrossLoads_ = true;
}

Object* World::find(std::string_view name) const {
  for (Object* o : objects_) {
    if (o->activeInHierarchy_ && o->name_ == name) return o;
  }
  return nullptr;
}

Object* World::findWithTag(std::string_view tag) const {
  for (Object* o : objects_) {
    if (o->activeInHierarchy_ && o->tag_ == tag) return o;
  }
  return nullptr;
}

std::vector<Object*> World::findObjectsWithTag(std::string_view tag) const {
  std::vector<Object*> out;
  for (Object* o : objects_) {
    if (o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o);
  }
  return out;
}

int World::countWithTag(std::string_view tag) const {
  int n = 0;
  for (Object* o : objects_) n += o->activeInHierarchy_ && o->tag_ == tag;
  return n;
}

std::vector<Object*> World::rootObjects() const {
  std::vector<Object*> out;
  for (Object* o : objects_) {
    if (!o->transform_.parent_) out.push_back(o);
  }
  return out;
}

void World::runPendingStarts() {
  // Starts may instantiate objects whose components start in this same pass.
  for (size_t i = 0; i < pendingStarts_.size(); i++) {
    Component* c = pendingStarts_[i].get();
    if (!c || c->started_) {
      pendingStarts_[i].reset();
      continue;
    }
    if (!c->isActiveAndEnabled()) continue;
    c->started_ = true;
    pendingStarts_[i].reset();
    c->start();
  }
  std::erase_if(pendingStarts_, [](const Ref<Component>& r) {
    Component* c = r.get();
    return !c || c->started_;
  });
}

namespace {
template <class Fn>
void runHookList(std::vector<Component*>& list, Fn&& call) {
  // Components added during the pass start first and join the next pass.
  const size_t count = list.size();
  for (size_t i = 0; i < count; i++) {
    Component* c = list[i];
    if (c && c->isActiveAndEnabled() && c->hasStarted()) call(*c);
  }
}
}  // namespace

void World::runFixedUpdate() { runHookList(hookLists_[1], [](Component& c) { c.fixedUpdate(); }); }
void World::runUpdate() { runHookList(hookLists_[0], [](Component& c) { c.update(); }); }
void World::requestPose(Component& component) { poseRequests_.emplace_back(component); }

// Destroyed (now or at the end of the frame) with its object or an ancestor, or on its own.
bool World::goingAway(const Component& component) const {
  for (const Object* o = &component.object(); o; o = o->transform_.parent_) {
    if (o->destroying_) return true;
  }
  return std::any_of(pendingComponentDestroys_.begin(), pendingComponentDestroys_.end(),
                     [&](const Ref<Component>& r) { return r.get() == &component; });
}

void World::runPoses() {
  if (poseRequests_.empty()) return;
  posing_.clear();
  for (const Ref<Component>& request : poseRequests_) {
    Component* c = request.get();
    if (c && c->isActiveAndEnabled() && !goingAway(*c)) posing_.push_back(c);
  }
  poseRequests_.clear();
  WorkerPool::forEachOn(&engine_.setting<WorkerPool>(), static_cast<int>(posing_.size()), kPosesPerChunk,
                        [&](int begin, int end) {
                          for (int i = begin; i < end; i++) posing_[static_cast<size_t>(i)]->pose();
                        });
  posing_.clear();
}

void World::runLateUpdate() { runHookList(hookLists_[2], [](Component& c) { c.lateUpdate(); }); }

void World::flushDestroys() {
  const double now = Time::time();
  for (size_t i = 0; i < timedDestroys_.size();) {
    if (timedDestroys_[i].due <= now) {
      destroy(timedDestroys_[i].object.get());
      timedDestroys_[i] = timedDestroys_.back();
      timedDestroys_.pop_back();
    } else {
      i++;
    }
  }
  // A timed list in swap-erase order is fine: destruction order within one flush follows the
  // pending list, which keeps call order.
  std::vector<Ref<Component>> components;
  components.swap(pendingComponentDestroys_);
  for (auto& ref : components) {
    Component* c = ref.get();
    if (!c) continue;
    Object& o = c->object();
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->onDisable();
    }
    if (onComponentStopped) onComponentStopped(*c);
    if (c->awoken_) c->onDestroy();
    for (auto& list : hookLists_) std::replace(list.begin(), list.end(), c, static_cast<Component*>(nullptr));
    std::erase_if(o.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    listsDirty_ = true;
  }
  // Destroy hooks may destroy more objects: keep flushing until the queue is empty.
  while (!pendingDestroys_.empty()) {
    std::vector<Ref<Object>> batch;
    batch.swap(pendingDestroys_);
    destroyNow(batch);
  }
  if (listsDirty_) compactLists();
}

void World::destroyNow(Object& root) { destroyNow(std::vector<Ref<Object>>{Ref<Object>(root)}); }

// Every root of a batch is stopped first, then all of them leave the lists in one pass and are
// deleted, in batch order: a big battle destroys dozens of fallen units in one frame, each of
// forty objects among tens of thousands, and a pass over every hook list and every object per
// root cost more than the units' own teardown. So a root's onDestroy may find an earlier root of
// the same batch not yet deleted; it is inactive and isBeingDestroyed() says so.
void World::destroyNow(const std::vector<Ref<Object>>& roots) {
  std::vector<Object*> doomed;
  for (const Ref<Object>& ref : roots) {
    Object* root = ref.get();
    // A root inside an earlier root of the batch went with it.
    if (root && !root->unlinking_) stopSubtree(*root, doomed);
  }
  if (doomed.empty()) return;
  for (auto& list : hookLists_) {
    std::erase_if(list, [](const Component* c) { return c && c->object_->unlinking_; });
  }
  std::erase_if(objects_, [](const Object* o) { return o->unlinking_; });
  for (Object* o : doomed) delete o;
}

void World::stopSubtree(Object& root, std::vector<Object*>& doomed) {
  // Disable the whole subtree first, then deliver onDestroy children first.
  if (root.activeInHierarchy_) {
    root.activeSelf_ = false;
    setActive(root, false);
  } else {
    // Routines of inactive objects were already stopped when they went inactive.
  }
  std::vector<Object*> order;
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    for (Object* c : o->transform_.children_) stack.push_back(c);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    for (auto& c : (*it)->components_) {
      if (onComponentStopped) onComponentStopped(*c);
      if (c->awoken_) c->onDestroy();
    }
  }
  if (root.transform_.parent_) std::erase(root.transform_.parent_->transform_.children_, &root);
  root.transform_.parent_ = nullptr;
  // A flag rather than a set of the dead: the lists are swept once for the whole batch.
  for (Object* o : order) o->unlinking_ = true;
  doomed.insert(doomed.end(), order.rbegin(), order.rend());
}

void World::compactLists() {
  for (auto& list : hookLists_) std::erase(list, static_cast<Component*>(nullptr));
  listsDirty_ = false;
}

void World::unloadScene() {
  for (Object* root : rootObjects()) {
    if (!root->keepAcrossLoads_) destroy(root);
  }
  flushDestroys();
  timedDestroys_.erase(std::remove_if(timedDestroys_.begin(), timedDestroys_.end(),
                                      [](const TimedDestroy& t) { return !t.object; }),
                       timedDestroys_.end());
}

void World::clear() {
  for (Object* root : rootObjects()) destroy(root);
  flushDestroys();
  timedDestroys_.clear();
  pendingStarts_.clear();
  poseRequests_.clear();
}

}  // namespace bs
