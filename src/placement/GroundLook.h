#pragma once
// How a battle ground wants the placement border drawn on it. The level data's border colour is
// white, which vanishes on snow and ice; a ground that needs another colour carries a GroundLook.
#include "platform/core/math.h"
#include "platform/core/reflection.h"

namespace bs {

class World;

class GroundLook : public Component {
 public:
  Color borderColor{1, 1, 1, 0.8f};

  // The border colour of the scene's ground: its GroundLook's when it has one, else `fallback`.
  static Color borderColorIn(const World& world, Color fallback);

  static void reflect(TypeBuilder<GroundLook>& t);
};

}  // namespace bs
