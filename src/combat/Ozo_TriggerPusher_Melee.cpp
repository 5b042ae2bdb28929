/*
 * Works along two paths that share the unit's isHitTarget flag and the count of pulses. Trigger
 * contacts during a battle pass the filters of onWeaponContact to PushAnother, which pushes,
 * damages and sets the count back to 0. update counts the pulses of the flag and charges the
 * current target once the count reaches its maximum.
 */
#include "combat/Ozo_TriggerPusher_Melee.h"

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

void Ozo_TriggerPusher_Melee::reflect(TypeBuilder<Ozo_TriggerPusher_Melee>& t) {
  t.field("forceMin", &Ozo_TriggerPusher_Melee::forceMin)
      .field("forceMax", &Ozo_TriggerPusher_Melee::forceMax)
      .field("percent_Damage", &Ozo_TriggerPusher_Melee::percent_Damage)
      .operation("Ozo_xacdinh_myUnit", &Ozo_TriggerPusher_Melee::Ozo_xacdinh_myUnit)
      .operation("Count_Fail_Melee_ATK", &Ozo_TriggerPusher_Melee::Count_Fail_Melee_ATK);
}
BS_REFLECT(Ozo_TriggerPusher_Melee);

namespace {
// The search starts at the root, so it works from any muscle or weapon in the hierarchy; null when
// there is no unit.
Unit* ownerUnit(Object& object) {
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&object.transform().root()->object());
  return holder ? holder->getComponent<Unit>() : nullptr;
}
}  // namespace

void Ozo_TriggerPusher_Melee::Ozo_xacdinh_myUnit() { myUnit = ownerUnit(object()); }

void Ozo_TriggerPusher_Melee::Count_Fail_Melee_ATK() {
  Unit* mine = myUnit.get();
  if (!mine) return;
  if (!mine->isHitTarget) {
    intCount_Fail_bool = true;
    return;
  }
  // A flag that stays set for ten frames counts as one pulse, because it must clear before this is
  // armed again. With a maximum of 1 each pulse reaches the penalty below; with 3, the third
  // without a contact does.
  if (!intCount_Fail_bool) return;
  intCount_Fail_bool = false;
  intCount_Fail += 1;
  if (intCount_Fail < intCount_Fail_Max) return;
  // Starts over before the target is looked up, so a pulse without a target uses up the count as
  // well.
  intCount_Fail = 0;
  Object* target = mine->currentTarget.get();
  TargetUnit = target ? target->getComponent<Unit>() : nullptr;
  if (Unit* victim = TargetUnit.get()) {
    victim->Take_Damage(mine->damage * percent_Damage * GameManager::Damage_Ratio() * 2);
    Log::debug("Penalty Damage after many fail");
  }
}

void Ozo_TriggerPusher_Melee::onTriggerEnter(Collider& other) {
  onWeaponContact(viewOf(other));
}

void Ozo_TriggerPusher_Melee::onWeaponContact(const ColliderView& other) {
  GameManager* manager = GameManager::instance.get();
  if (!manager || !manager->isBattleStart) return;
  if (!myUnit) Ozo_xacdinh_myUnit();
  Unit* mine = myUnit.get();
  Object* struck = other.object.get();
  if (!mine || !struck || !mine->isHitTarget || other.layer != physics::kRagdollLayer) return;
  if (struck->transform().root() == transform().root()) return;
  Unit* victim = ownerUnit(*struck);
  TargetUnit = victim;
  // While the mark stands, further muscles of the same unit are ignored, so a sweep over five of
  // them gives one push and one damage.
  if (!victim || victim->isHitBomd) return;
  victim->markHitBomd();
  PushAnother(other, other.position);
}

void Ozo_TriggerPusher_Melee::PushAnother(const ColliderView& other, Vec3 position) {
  intCount_Fail = 0;
  force = Random::range(forceMin, forceMax);
  const Vec3 away = position - transform().position();
  if (MuscleHit* receiver = other.hitReceiver.get()) {
    const float length = glm::length(away);
    receiver->hit(10, length > 0 ? away / length * force : Vec3(0.0f), position);
  }
  Unit* mine = myUnit.get();
  if (Unit* victim = TargetUnit.get(); victim && mine) {
    victim->Take_Damage(mine->damage * percent_Damage * GameManager::Damage_Ratio());
  }
}

}  // namespace bs
