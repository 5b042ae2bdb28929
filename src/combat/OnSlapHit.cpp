#include "combat/OnSlapHit.h"

#include "combat/Archer.h"
#include "combat/Archer_Ozo.h"
#include "combat/CombatParts.h"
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
  if (CombatSoundSink* sink = CombatSoundSink::instance()) {
    if (SoundHits.empty()) {
      sink->soundSlapHit();
    } else if (const ClipRef& clip = SoundHits[static_cast<size_t>(Random::range(0, static_cast<int>(SoundHits.size())))]) {
      sink->soundAndKill(clip);
    }
  }
  const bool archer = Unit::isArcher(object()) || getComponent<Archer_Ozo>();
  if (!archer || isHitTarget) {
    if (Unit* unit = getComponent<Unit>()) unit->Hit_Target();
  }
  runAll(SlapEvent);
}

}  // namespace bs
