/*
 * Makes the box's centre and size available to reflection by name.
 */
#include "combat/WalkArea.h"

namespace bs {

void WalkArea::reflect(TypeBuilder<WalkArea>& t) { t.field("center", &WalkArea::center).field("area", &WalkArea::area); }
BS_REFLECT(WalkArea);

}  // namespace bs
