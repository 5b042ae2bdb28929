#pragma once
// Undoes the parent's scale on an indicator so it keeps its own size under a scaled unit. Only
// authored content calls ScaleMe; nothing happens by itself.
#include "platform/core/reflection.h"

namespace bs {

class Indicator_Scale : public Component {
 public:
  Vec3 myScale{1.0f};  // own local scale before the last compensation
  Vec3 tam{1.0f};      // the scale it was given
  Vec3 demo{1.0f};     // the parent's local scale it compensated

  void ScaleMe();
  static void reflect(TypeBuilder<Indicator_Scale>& t);
};

}  // namespace bs
