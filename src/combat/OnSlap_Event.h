#pragma once
// Relays authored moments of a unit's animation to callback lists, and runs one more list the
// first time the unit comes within `SlapEvenAuto_Distance` of its target.
#include <vector>

#include "combat/CombatCallback.h"
#include "platform/core/reflection.h"

namespace bs {

class OnSlap_Event : public Component {
 public:
  std::vector<CombatCallback> SlapEvent;
  std::vector<CombatCallback> SlapEvent2;
  float SlapEvenAuto_Distance = 0;  // 0 switches the automatic event off
  std::vector<CombatCallback> SlapEvenAuto;
  bool isSlapEvenAuto_Go = false;
  float currentDistance = 0;

  void update() override;
  void SlapHit_Event() { runAll(SlapEvent); }
  void SlapHit_Event2() { runAll(SlapEvent2); }
  // Detaches the object from its parent, keeping its world pose (a thrown weapon, a rider).
  void Make_it_Free(Object* objFree);
  // The same for content, which names the object by its path from this unit's root.
  void Make_it_Free_Path(std::string path);

  static void reflect(TypeBuilder<OnSlap_Event>& t);
};

}  // namespace bs
