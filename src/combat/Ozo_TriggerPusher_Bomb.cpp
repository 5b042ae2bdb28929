/*
 * Queries its sphere for muscles, finds the unit behind each through the root, and pushes and
 * damages the units that pass the tag test. TargetUnit carries the victim from CheckCollider to
 * PushAnother, so it must be set before that call. The isHitBomd mark lives on the unit and melee
 * weapons test it too, so a hit by one can keep the other from hitting.
 */
#include "combat/Ozo_TriggerPusher_Bomb.h"

#include "combat/Arrow.h"
#include "combat/BlastSlowMotion.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/physics/physics_world.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

void Ozo_TriggerPusher_Bomb::reflect(TypeBuilder<Ozo_TriggerPusher_Bomb>& t) {
  t.field("isAuto_Attacking", &Ozo_TriggerPusher_Bomb::isAuto_Attacking)
      .field("Time_Delay", &Ozo_TriggerPusher_Bomb::Time_Delay)
      .field("Time_Active", &Ozo_TriggerPusher_Bomb::Time_Active)
      .field("damageRadius", &Ozo_TriggerPusher_Bomb::damageRadius)
      .field("forceMin", &Ozo_TriggerPusher_Bomb::forceMin)
      .field("forceMax", &Ozo_TriggerPusher_Bomb::forceMax)
      .field("isAttack_Ally", &Ozo_TriggerPusher_Bomb::isAttack_Ally)
      .field("percent_Damage", &Ozo_TriggerPusher_Bomb::percent_Damage)
      .field("myDamage", &Ozo_TriggerPusher_Bomb::myDamage)
      .field("Attack_Tag", &Ozo_TriggerPusher_Bomb::Attack_Tag)
      .operation("CheckCollider", &Ozo_TriggerPusher_Bomb::CheckCollider);
}
BS_REFLECT(Ozo_TriggerPusher_Bomb);

void Ozo_TriggerPusher_Bomb::start() {
  if (isAuto_Attacking) {
    isActive = true;
    // CheckCollider does not look at Time_Active or isActive, so this delayed check runs even
    // after the countdown has ended.
    invoke("CheckCollider", Time_Delay);
  }
  // Replaces whatever content set, and reads the direct parent only, so the bomb must already hang
  // under its arrow when start runs.
  Attack_Tag = Ozo_AttackTag();
  if (Attack_Tag.empty()) isAttack_Ally = true;
}

std::string Ozo_TriggerPusher_Bomb::Ozo_AttackTag() const {
  Transform* parent = transform().parent();
  const Arrow* shot = parent ? parent->object().getComponent<Arrow>() : nullptr;
  return shot ? shot->Attack_Tag : "";
}

void Ozo_TriggerPusher_Bomb::update() {
  if (Time_Active < 0) {
    isActive = false;
    return;
  }
  // With Time_Active 0 and a frame of 0.02 s, the update after the first push goes to -0.02 but
  // still checks; the one after that stops.
  if (isTime_Active_Enable) Time_Active -= Time::deltaTime();
  isActive = true;
  CheckCollider();
}

void Ozo_TriggerPusher_Bomb::CheckCollider() {
  int pushed = 0;
  for (const ColliderView& c : collidersInSphere(transform().position(), damageRadius)) {
    Object* struck = c.object.get();
    if (!struck || c.layer != physics::kRagdollLayer) continue;
    Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&struck->transform().root()->object());
    Unit* victim = holder ? holder->getComponent<Unit>() : nullptr;
    TargetUnit = victim;
    if (!victim || !c.hitReceiver) continue;
    if (!victim->object().compareTag(Attack_Tag) && !isAttack_Ally) continue;
    // The mark set here makes every further muscle of the same unit skip this check.
    if (victim->isHitBomd) continue;
    isTime_Active_Enable = true;
    victim->markHitBomd();
    PushAnother(c, c.position);
    pushed++;
  }
  reportBlast(pushed);
}

void Ozo_TriggerPusher_Bomb::PushAnother(const ColliderView& other, Vec3 position) {
  force = Random::range(forceMin, forceMax);
  const Vec3 outward = position - transform().position();
  if (MuscleHit* receiver = other.hitReceiver.get()) {
    const float length = glm::length(outward);
    // A muscle exactly at the centre has no outward direction, and dividing by a length of 0 would
    // give NaN, so it is hit without force; the damage below still applies.
    receiver->hit(10, length > 0 ? outward / length * force : Vec3(0.0f), position);
  }
  if (Unit* victim = TargetUnit.get()) victim->Take_Damage(myDamage * percent_Damage * GameManager::Damage_Ratio());
}

}  // namespace bs
