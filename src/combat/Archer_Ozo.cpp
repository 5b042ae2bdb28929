/*
 * Turns an animation's release call into one thrown arrow. The strength grows with the distance to
 * the unit's current target, and the height difference is handed on separately to the throw.
 */
#include "combat/Archer_Ozo.h"

#include "combat/Archer.h"
#include "combat/Unit.h"
#include "platform/core/random.h"

namespace bs {

void Archer_Ozo::reflect(TypeBuilder<Archer_Ozo>& t) {
  t.field("arrow", &Archer_Ozo::arrow, shot::requireFlyingShot)
      .field("arrowSpawner", &Archer_Ozo::arrowSpawner)
      .field("Force_Percent", &Archer_Ozo::Force_Percent)
      .field("Height_Percent", &Archer_Ozo::Height_Percent)
      .operation("Ozo_Shoot", &Archer_Ozo::Ozo_Shoot);
}
BS_REFLECT(Archer_Ozo);

// At 4 m a draw of 1 is boosted to 1.5 and gives 6; at 8 m it gives 9.6. Exactly 5 m takes the
// middle boost, exactly 10 m none.
float Archer_Ozo::strengthFor(float distance, float draw) {
  if (distance < kNear) draw *= kNearBoost;
  else if (distance < kMiddle) draw *= kMiddleBoost;
  return distance * draw;
}

void Archer_Ozo::Ozo_Shoot() {
  const Unit* unit = getComponent<Unit>();
  Object* target = unit ? unit->currentTarget.get() : nullptr;
  if (!target) return;
  Object* flying = shot::spawnArrow(arrow, arrowSpawner.get(), *unit);
  // Stored before the null check, so a failed spawn also clears the previous arrow.
  newArrow = flying;
  if (!flying) return;
  const Vec3 from = transform().position();
  const Vec3 to = target->transform().position();
  shootingForce = strengthFor(glm::distance(from, to), Random::range(kSpreadMin, kSpreadMax));
  shot::throwArrow(*flying, object(), shot::localThrow(shootingForce, to.y - from.y, Force_Percent, Height_Percent));
}

}  // namespace bs
