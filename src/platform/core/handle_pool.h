#pragma once
// A table of values named by handles (slot + generation). Removing a value bumps its slot's
// generation, so a handle kept past the removal stops resolving instead of naming whatever reuses
// the slot. Every handle the engine hands out is one of these: objects and components, routines,
// physics colliders, navigation agents and renderer resources.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace bs {

template <class Tag>
struct SlotHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 is never issued: a default handle names nothing
  explicit operator bool() const { return generation != 0; }
  bool operator==(const SlotHandle&) const = default;
};

template <class T, class Handle>
class HandlePool {
 public:
  // Stores `value` in the most recently freed slot, else in a new one.
  Handle add(T value) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(entries_.size());
      entries_.emplace_back();
    }
    Entry& e = entries_[slot];
    e.value.emplace(std::move(value));
    ++live_;
    return Handle{slot, e.generation};
  }

  // Ends the value `h` names; false (and nothing changes) when `h` is stale or null.
  bool remove(Handle h) {
    if (!get(h)) return false;
    Entry& e = entries_[h.slot];
    e.value.reset();
    if (++e.generation == 0) e.generation = 1;  // after four billion reuses of one slot
    free_.push_back(h.slot);
    --live_;
    return true;
  }

  T* get(Handle h) {
    if (h.slot >= entries_.size()) return nullptr;
    Entry& e = entries_[h.slot];
    return e.value && e.generation == h.generation ? &*e.value : nullptr;
  }
  const T* get(Handle h) const { return const_cast<HandlePool*>(this)->get(h); }
  bool contains(Handle h) const { return get(h) != nullptr; }

  // The handle of the value living in `slot`, or a null handle: for callers that can keep only
  // the slot (a library's user index) or that walk the slots while values come and go.
  Handle handleAt(uint32_t slot) const {
    if (slot >= entries_.size() || !entries_[slot].value) return Handle{};
    return Handle{slot, entries_[slot].generation};
  }
  // One past the highest slot ever used; slots below it may be free.
  uint32_t slotCount() const { return static_cast<uint32_t>(entries_.size()); }
  size_t size() const { return live_; }

  // Every live value in slot order. `f` must not add or remove values.
  template <class F>
  void forEach(F&& f) {
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].value) f(Handle{i, entries_[i].generation}, *entries_[i].value);
  }
  template <class F>
  void forEach(F&& f) const {
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].value) f(Handle{i, entries_[i].generation}, *entries_[i].value);
  }

 private:
  struct Entry {
    std::optional<T> value;
    uint32_t generation = 1;
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
};

}  // namespace bs
