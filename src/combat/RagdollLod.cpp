#include "combat/RagdollLod.h"

#include "combat/Unit.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs::RagdollLod {

void decide(Unit& unit, const TagGrid& opponents) {
  if (!unit.isUse_Puppet || unit.dead || !unit.isBattleStart) return;
  RagdollController* puppet = unit.puppet.get();
  if (!puppet) return;
  const Vec3 here = unit.transform().position();
  const float reach = unit.defaultStoppingDistance;
  if (puppet->isResting()) {
    if (opponents.anyWithin(here, reach + kWakeMargin)) puppet->wake();
    return;
  }
  if (unit.isHitBomd || opponents.anyWithin(here, reach + kRestMargin)) return;
  puppet->rest();
}

void step(const UnitIndex& index) {
  for (const char* side : {"Knight", "Enemy"}) {
    const TagGrid* own = index.grid(side);
    if (!own) return;
    for (int i = 0; i < static_cast<int>(own->objects().size()); i++) {
      if (!own->valid(i)) continue;
      Unit* unit = own->objects()[static_cast<size_t>(i)]->getComponent<Unit>();
      if (!unit || !unit->isActiveAndEnabled()) continue;
      if (const TagGrid* opponents = index.grid(unit->attackTag)) decide(*unit, *opponents);
    }
  }
}

}  // namespace bs::RagdollLod
