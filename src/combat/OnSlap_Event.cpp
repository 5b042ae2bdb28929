/*
 * Runs three callback lists: two whenever content calls them, the third once, from update, when
 * the measured distance drops below the limit. Content can also use it to detach an object of the
 * unit.
 */
#include "combat/OnSlap_Event.h"

#include "combat/Unit.h"

namespace bs {

void OnSlap_Event::reflect(TypeBuilder<OnSlap_Event>& t) {
  t.field("SlapEvent", &OnSlap_Event::SlapEvent)
      .field("SlapEvent2", &OnSlap_Event::SlapEvent2)
      .field("SlapEvenAuto_Distance", &OnSlap_Event::SlapEvenAuto_Distance)
      .field("SlapEvenAuto", &OnSlap_Event::SlapEvenAuto)
      .operation("SlapHit_Event", &OnSlap_Event::SlapHit_Event)
      .operation("SlapHit_Event2", &OnSlap_Event::SlapHit_Event2)
      .operation("Make_it_Free", &OnSlap_Event::Make_it_Free_Path);
}
BS_REFLECT(OnSlap_Event);

void OnSlap_Event::update() {
  if (SlapEvenAuto_Distance == 0 || isSlapEvenAuto_Go) return;
  const Unit* unit = getComponent<Unit>();
  if (!unit) return;
  currentDistance = unit->DistanceToTarget;
  // A distance of 0 means nothing was measured yet.
  if (currentDistance > 0 && currentDistance < SlapEvenAuto_Distance) {
    // Set before the callbacks run, and it makes later updates return early: with a limit of 3, a
    // distance of 3 does nothing and 2.9 fires once.
    isSlapEvenAuto_Go = true;
    runAll(SlapEvenAuto);
  }
}

void OnSlap_Event::Make_it_Free(Object* objFree) {
  if (objFree) objFree->transform().setParent(nullptr, true);
}

void OnSlap_Event::Make_it_Free_Path(std::string path) {
  // A path that finds nothing is ignored.
  if (Transform* t = transform().root()->find(path)) Make_it_Free(&t->object());
}

}  // namespace bs
