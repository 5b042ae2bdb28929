/*
 * Chooses the placement border's colour by looking for a GroundLook in the world and using the
 * caller's colour when none exists.
 */
#include "placement/GroundLook.h"

#include "platform/core/world.h"

namespace bs {

Color GroundLook::borderColorIn(const World& world, Color fallback) {
  const GroundLook* look = world.findObjectOfType<GroundLook>();
  return look ? look->borderColor : fallback;
}

void GroundLook::reflect(TypeBuilder<GroundLook>& t) { t.field("borderColor", &GroundLook::borderColor); }
BS_REFLECT(GroundLook);

}  // namespace bs
