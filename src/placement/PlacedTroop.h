#pragma once
// Carried by the root of every unit a battle controller placed: the roster entry it came from and
// its side. Erasing refunds that entry's price and a saved layout names its kind from here, so
// nothing is read back from the object's name (a unit of no entry refunds nothing).
#include "platform/core/reflection.h"

namespace bs {

class PlacedTroop : public Component {
 public:
  int entry = -1;    // roster index in the controller that placed it
  bool red = true;   // placed as the "Knight" side

  static void reflect(TypeBuilder<PlacedTroop>& t);
};

}  // namespace bs
