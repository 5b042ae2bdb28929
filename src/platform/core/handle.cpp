/*
 * Registers each Handled's address for its lifetime and turns ids back into pointers, null once
 * stale.
 */
#include "platform/core/handle.h"

#include <cassert>

namespace bs {
namespace {
// Built on first use, so it exists before the first Handled registers.
HandlePool<Handled*, HandleId>& registry() {
  static HandlePool<Handled*, HandleId> pool;
  return pool;
}
}  // namespace

Handled::Handled() : id_(registry().add(this)) {}

Handled::~Handled() {
  [[maybe_unused]] const bool removed = registry().remove(id_);
  assert(removed);
}

namespace detail {
Handled* resolveHandle(HandleId id) {
  Handled* const* target = registry().get(id);
  return target ? *target : nullptr;
}
}  // namespace detail
}  // namespace bs
