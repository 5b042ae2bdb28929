/*
 * Attaches components to objects and finds them again by type. Adding one works out at compile
 * time which per-frame hooks its class overrides and passes that mask to attach() along with the
 * type's registry entry. Lookups use dynamic_cast, so asking for a base class or interface also
 * matches, and they return raw pointers that carry no ownership. The searches on Component forward
 * to the object that holds it.
 */
#pragma once
// Template members of Object and Component (included from object.h).
#include <type_traits>

namespace bs {

namespace detail {
enum HookBits : uint8_t { kUpdateHook = 1, kFixedUpdateHook = 2, kLateUpdateHook = 4 };

// Which per-frame hooks a component type overrides: the World keeps a list per hook so that a
// frame only visits the components that do something in it.
template <class T>
constexpr uint8_t hookMask() {
  uint8_t mask = 0;
  // The type of &T::update names the class that declares it, so it differs from Component's as
  // soon as T or a class in between overrides it. Overriding update and lateUpdate gives 1 | 4 =
  // 5.
  if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) mask |= kUpdateHook;
  if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) mask |= kFixedUpdateHook;
  if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) mask |= kLateUpdateHook;
  return mask;
}
const TypeInfo* typeInfoOf(const std::type_info& type);
}  // namespace detail

template <class T, class... Args>
T& Object::addComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  // Taken before the move below, which gives the pointer away.
  T& ref = *component;
  attach(std::move(component), detail::typeInfoOf(typeid(T)), detail::hookMask<T>());
  return ref;
}

template <class T>
T* Object::getComponent() const {
  for (auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Object::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  return out;
}

template <class T>
T* Object::getComponentInChildren(bool includeInactive) const {
  // An inactive object ends the search for its whole subtree. Otherwise the order is depth first,
  // each object before its children.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (Object* child : transform_.children_) {
    if (T* t = child->getComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Object::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (Object* child : transform_.children_) {
    for (T* t : child->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  }
  return out;
}

template <class T>
T* Object::getComponentInParent() const {
  // Starts at this object itself, and active state plays no part.
  for (const Object* o = this; o; o = o->transform_.parent_) {
    if (T* t = o->getComponent<T>()) return t;
  }
  return nullptr;
}

inline bool Component::updates() const { return (hooks_ & detail::kUpdateHook) != 0; }

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
  return object_->getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
  return object_->getComponentInParent<T>();
}

}  // namespace bs
