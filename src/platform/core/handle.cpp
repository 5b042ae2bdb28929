#include "platform/core/handle.h"

#include <cassert>

namespace bs {
namespace {
struct Slot {
  Handled* target = nullptr;
  uint32_t generation = 1;
};
struct Registry {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty so that {0, 0} is null
  std::vector<uint32_t> free;
};
Registry& registry() {
  static Registry r;
  return r;
}
}  // namespace

Handled::Handled() {
  Registry& r = registry();
  uint32_t slot;
  if (!r.free.empty()) {
    slot = r.free.back();
    r.free.pop_back();
  } else {
    slot = static_cast<uint32_t>(r.slots.size());
    r.slots.push_back({});
  }
  r.slots[slot].target = this;
  id_ = {slot, r.slots[slot].generation};
}

Handled::~Handled() {
  Registry& r = registry();
  Slot& s = r.slots[id_.slot];
  assert(s.target == this);
  s.target = nullptr;
  s.generation++;
  if (s.generation == 0) s.generation = 1;
  r.free.push_back(id_.slot);
}

namespace detail {
Handled* resolveHandle(HandleId id) {
  const Registry& r = registry();
  if (id.slot == 0 || id.slot >= r.slots.size()) return nullptr;
  const Slot& s = r.slots[id.slot];
  return s.generation == id.generation ? s.target : nullptr;
}
}  // namespace detail
}  // namespace bs
