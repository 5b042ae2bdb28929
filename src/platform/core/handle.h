#pragma once
// Handles that die with what they name. Every Object and Component holds a slot in one registry;
// destroying frees the slot and bumps its generation, so an old handle resolves to nothing even
// when the slot is reused.
#include <cstdint>
#include <vector>

namespace bs {

struct HandleId {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 is never issued: a default HandleId is null
  bool operator==(const HandleId&) const = default;
};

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

  T* get() const { return static_cast<T*>(detail::resolveHandle(id_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& other) const { return id_ == other.id_; }
  bool operator==(const T* other) const { return get() == other; }
  HandleId id() const { return id_; }
  void reset() { id_ = {}; }

 private:
  HandleId id_;
};

}  // namespace bs
