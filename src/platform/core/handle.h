#pragma once
// Handles that die with what they name. Every Object and Component holds a slot in one handle
// pool; destroying frees the slot and bumps its generation, so an old handle resolves to nothing
// even when the slot is reused.
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "platform/core/handle_pool.h"

namespace bs {

using HandleId = SlotHandle<class Handled>;

class Handled {
 public:
  HandleId handleId() const { return id_; }

 protected:
  Handled();
  ~Handled();
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;

 private:
  HandleId id_;
};

namespace detail {
Handled* resolveHandle(HandleId id);
}

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : id_(target ? static_cast<const Handled*>(target)->handleId() : HandleId{}) {}
  Ref(T& target) : id_(static_cast<const Handled&>(target).handleId()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  // Null once the target is gone: "does it still exist" is `if (ref)` or `ref.get()`.
  T* get() const { return static_cast<T*>(detail::resolveHandle(id_)); }
  // Reaching through a handle whose target is gone is a fault of the caller, not a null read.
  T* operator->() const { return live(); }
  T& operator*() const { return *live(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& other) const { return id_ == other.id_; }
  bool operator==(const T* other) const { return get() == other; }
  HandleId id() const { return id_; }
  void reset() { id_ = {}; }

 private:
  T* live() const {
    T* target = get();
    assert(target && "dereferenced a Ref whose target is gone");
    return target;
  }
  HandleId id_;
};

}  // namespace bs
