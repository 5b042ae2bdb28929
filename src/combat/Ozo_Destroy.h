#pragma once
// Removes its object five seconds (game time) after it starts: spent effects and debris.
#include "platform/core/reflection.h"

namespace bs {

class Ozo_Destroy : public Component {
 public:
  static constexpr float kLifetime = 5.0f;
  void start() override;
  static void reflect(TypeBuilder<Ozo_Destroy>&) {}
};

}  // namespace bs
