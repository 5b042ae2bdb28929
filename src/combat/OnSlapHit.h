#pragma once
// The moment a blow lands, called by the attack animation of the unit object: a hit sound, the
// blow itself (Unit::Hit_Target) and the authored callbacks. Archers shoot rather than strike, so
// their blow lands only when `isHitTarget` says so.
#include <vector>

#include "combat/CombatCallback.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/reflection.h"

namespace bs {

class OnSlapHit : public Component {
 public:
  bool isHitTarget = false;
  std::vector<ClipRef> SoundHits;  // one is chosen per blow; none: the manager's slap-hit sound
  std::vector<CombatCallback> SlapEvent;

  void SlapHit_Go();
  static void reflect(TypeBuilder<OnSlapHit>& t);
};

}  // namespace bs
