/*
 * Waits in update for the unit's isHitTarget flag, clears it and makes one sphere query at its own
 * position. The first foreign muscle found is thrown, but the damage goes through the unit to its
 * current target, which need not be the unit struck. If the query finds no such muscle, the blow
 * is spent without damage from here.
 */
#include "combat/Ozo_TriggerEnter.h"

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/physics_world.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

void Ozo_TriggerEnter::reflect(TypeBuilder<Ozo_TriggerEnter>& t) {
  t.field("forceMin", &Ozo_TriggerEnter::forceMin)
      .field("forceMax", &Ozo_TriggerEnter::forceMax)
      .operation("CheckCollider", &Ozo_TriggerEnter::CheckCollider);
}
BS_REFLECT(Ozo_TriggerEnter);

void Ozo_TriggerEnter::start() {
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&transform().root()->object());
  // Stays empty when the search finds no unit; update then does nothing.
  myUnit = holder ? holder->getComponent<Unit>() : nullptr;
}

void Ozo_TriggerEnter::update() {
  if (Unit* mine = myUnit.get(); mine && mine->isHitTarget) CheckCollider();
}

void Ozo_TriggerEnter::CheckCollider() {
  // One check per blow.
  if (Unit* mine = myUnit.get()) mine->isHitTarget = false;
  Log::debug("check collider");
  for (const ColliderView& c : collidersInSphere(transform().position(), damageRadius)) {
    Object* struck = c.object.get();
    // Left out are other layers, the unit's own body (same root) and muscles without a receiver to
    // take the hit.
    if (!struck || c.layer != physics::kRagdollLayer || struck->transform().root() == transform().root() ||
        !c.hitReceiver)
      continue;
    Log::debug("collider name = " + struck->name());
    PushAnother(c, c.position);
    return;
  }
}

void Ozo_TriggerEnter::PushAnother(const ColliderView& other, Vec3 position) {
  force = Random::range(forceMin, forceMax);
  Object* struck = other.object.get();
  if (MuscleHit* receiver = other.hitReceiver.get(); receiver && struck) {
    // Thrown backwards relative to the way the struck unit faces.
    receiver->hit(10, -struck->transform().root()->forward() * force, position);
  }
  if (Unit* mine = myUnit.get()) mine->Push_Do_Damage_4_Target();
}

}  // namespace bs
