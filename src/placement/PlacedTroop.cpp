/*
 * Exposes a placed unit's roster entry and side to reflection by name.
 */
#include "placement/PlacedTroop.h"

namespace bs {

void PlacedTroop::reflect(TypeBuilder<PlacedTroop>& t) {
  t.field("entry", &PlacedTroop::entry).field("red", &PlacedTroop::red);
}
BS_REFLECT(PlacedTroop);

}  // namespace bs
