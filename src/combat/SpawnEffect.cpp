/*
 * Call_SpawnEffect runs at start and can be called again by its reflected name; references whose
 * object is gone are passed over.
 */
#include "combat/SpawnEffect.h"

namespace bs {

void SpawnEffect::reflect(TypeBuilder<SpawnEffect>& t) {
  t.field("objectShows", &SpawnEffect::objectShows).operation("Call_SpawnEffect", &SpawnEffect::Call_SpawnEffect);
}
BS_REFLECT(SpawnEffect);

void SpawnEffect::Call_SpawnEffect() {
  for (const Ref<Object>& o : objectShows) {
    if (Object* shown = o.get()) shown->setActive(true);
  }
}

}  // namespace bs
