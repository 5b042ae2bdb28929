#pragma once
// The box idle units wander in once nothing is left to fight (campaign maps).
#include "platform/core/reflection.h"

namespace bs {

class WalkArea : public Component {
 public:
  Vec3 center{0.0f};
  // Size along x, y and z. y is also how far down the ground ray reaches from the box's top.
  Vec3 area{0.0f};

  static void reflect(TypeBuilder<WalkArea>& t);
};

}  // namespace bs
