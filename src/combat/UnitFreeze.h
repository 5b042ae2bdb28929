#pragma once
// Freezing a placed unit until its battle starts, and letting it go. Placement (campaign and
// sandbox) and the skirmish freeze every unit as it appears so that nothing walks, swings or
// shows a health bar on the formation, then release both sides together at the start.
//
// Both operations take the placed root (or the unit object itself) and work on the unit object
// found by GameManager::Ozo_FindChild_Unit_Puppet. The freeze remembers, in a UnitFreeze
// component on the unit object, which particle objects it switched off, so that the release turns
// on exactly those and leaves alone effects the template keeps off on purpose.
#include <vector>

#include "platform/core/reflection.h"

namespace bs {

class UnitFreeze : public Component {
 public:
  // In order: navigation agent off; Unit.spread = `spread`; Unit off; the unit object's collider
  // off; an archer component off; the direct child "Health" inactive; the object of every particle
  // system in the unit object and its active descendants inactive; every animator there gets
  // "Start" = false.
  static void disableUnit(Object& unit, bool spread);
  // In order: navigation agent on; Unit on; collider on; the unit's audio source plays; an archer
  // component on; "Health" active; the particle objects the freeze switched off active again;
  // every animator in the unit object and its active descendants gets "Start" = true.
  static void enableUnit(Object& unit);

  // Whether the unit is frozen now (disableUnit ran and enableUnit has not).
  bool frozen() const { return frozen_; }

  static void reflect(TypeBuilder<UnitFreeze>& t);

 private:
  std::vector<Ref<Object>> particleObjects_;
  bool frozen_ = false;
};

}  // namespace bs
