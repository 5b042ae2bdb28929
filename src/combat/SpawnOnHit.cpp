/*
 * Copies the template into the world at the chosen place on each Spawn; without a template the
 * call does nothing, and a failed copy gets no timed removal.
 */
#include "combat/SpawnOnHit.h"

#include "platform/core/world.h"

namespace bs {

void SpawnOnHit::reflect(TypeBuilder<SpawnOnHit>& t) {
  t.field("prefab", &SpawnOnHit::prefab)
      .field("point", &SpawnOnHit::point)
      .field("lifetime", &SpawnOnHit::lifetime)
      .operation("Spawn", &SpawnOnHit::Spawn);
}
BS_REFLECT(SpawnOnHit);

void SpawnOnHit::Spawn() {
  if (!prefab) return;
  const Transform& at = point ? point->transform() : transform();
  Object* copy = prefab->instantiate(at.position(), at.rotation());
  if (copy && lifetime > 0) destroy(copy, lifetime);
}

}  // namespace bs
