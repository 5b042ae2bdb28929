/*
 * Finds the unit from the root once, in start, then writes the animation's flag to it inverted:
 * attacking true clears isPuppet_LoseBalance, false sets it.
 */
#include "combat/Puppet_Ani_Controller.h"

#include "combat/GameManager.h"
#include "combat/Unit.h"

namespace bs {

void Puppet_Ani_Controller::reflect(TypeBuilder<Puppet_Ani_Controller>& t) {
  t.operation("Ani_SetAttacking", &Puppet_Ani_Controller::Ani_SetAttacking);
}
BS_REFLECT(Puppet_Ani_Controller);

void Puppet_Ani_Controller::start() {
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&transform().root()->object());
  unit = holder ? holder->getComponent<Unit>() : nullptr;
}

void Puppet_Ani_Controller::Ani_SetAttacking(bool isAttacking) {
  // A call while no unit is known, as before start, is ignored.
  if (Unit* u = unit.get()) u->isPuppet_LoseBalance = !isAttacking;
}

}  // namespace bs
