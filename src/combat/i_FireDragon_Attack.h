#pragma once
// A fire breath: on a hit it switches its authored objects on (those not already showing) and
// plays its fire particles.
#include <vector>

#include "combat/CombatParts.h"
#include "platform/core/reflection.h"

namespace bs {

class i_FireDragon_Attack : public Component {
 public:
  std::vector<Ref<Object>> objectShow;
  Ref<Object> fireParticle;  // the object holding the fire effect

  void OnHitTouch();
  static void reflect(TypeBuilder<i_FireDragon_Attack>& t);
};

}  // namespace bs
