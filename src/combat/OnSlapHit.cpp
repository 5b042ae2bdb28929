/*
 * Plays one hit sound, lets the unit on the same object land its blow and then runs the authored
 * callbacks, which happens even when no blow landed.
 */
#include "combat/OnSlapHit.h"

#include "combat/Archer.h"
#include "combat/Archer_Ozo.h"
#include "audio/SoundManager.h"
#include "combat/Unit.h"
#include "platform/core/random.h"

namespace bs {

void OnSlapHit::reflect(TypeBuilder<OnSlapHit>& t) {
  t.field("isHitTarget", &OnSlapHit::isHitTarget)
      .field("SoundHits", &OnSlapHit::SoundHits)
      .field("SlapEvent", &OnSlapHit::SlapEvent)
      .operation("SlapHit_Go", &OnSlapHit::SlapHit_Go);
}
BS_REFLECT(OnSlapHit);

void OnSlapHit::SlapHit_Go() {
  if (SoundManager* sounds = SoundManager::instance.get()) {
    // The integer draw leaves out its upper bound, so three clips give an index from 0 to 2; an
    // empty clip reference plays nothing.
    if (SoundHits.empty()) {
      sounds->soundSlapHit();
    } else if (const ClipRef& clip = SoundHits[static_cast<size_t>(Random::range(0, static_cast<int>(SoundHits.size())))]) {
      sounds->sound_and_kill(clip);
    }
  }
  const bool archer = Unit::isArcher(object()) || getComponent<Archer_Ozo>();
  if (!archer || isHitTarget) {
    if (Unit* unit = getComponent<Unit>()) unit->Hit_Target();
  }
  runAll(SlapEvent);
}

}  // namespace bs
