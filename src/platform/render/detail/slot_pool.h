#pragma once
// A pool of values addressed by slot + generation. Removing a value bumps its slot's generation, so
// a handle kept past the removal stops resolving instead of naming whatever reuses the slot.
#include <cstdint>
#include <optional>
#include <vector>

namespace bs::detail {

template <typename T, typename Handle>
class SlotPool {
 public:
  Handle add(T value) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(entries_.size());
      entries_.push_back({});
    }
    Entry& e = entries_[slot];
    e.value = std::move(value);
    return Handle{slot, e.generation};
  }

  bool remove(Handle h) {
    if (!get(h)) return false;
    Entry& e = entries_[h.slot];
    e.value.reset();
    ++e.generation;
    free_.push_back(h.slot);
    return true;
  }

  T* get(Handle h) {
    if (h.slot >= entries_.size()) return nullptr;
    Entry& e = entries_[h.slot];
    return e.generation == h.generation && e.value ? &*e.value : nullptr;
  }
  const T* get(Handle h) const { return const_cast<SlotPool*>(this)->get(h); }

  template <typename F>
  void forEach(F&& f) {
    for (uint32_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].value) f(Handle{i, entries_[i].generation}, *entries_[i].value);
  }

 private:
  struct Entry {
    std::optional<T> value;
    uint32_t generation = 1;  // 0 is never issued, so a default handle never resolves
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
};

}  // namespace bs::detail
