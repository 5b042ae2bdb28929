/*
 * Applies an explosion to the units around it. After the delay, CheckCollider gathers the
 * colliders in the sphere, pushable narrows them to units that may be struck, and PushAnother
 * shoves and hurts each one. The number pushed then goes to the slow motion. Explore is a separate
 * route that deals damage without pushing or marking.
 */
#include "combat/Arrow_explore.h"

#include "combat/BlastSlowMotion.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/core/random.h"
#include "platform/physics/physics_world.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

void Arrow_explore::reflect(TypeBuilder<Arrow_explore>& t) {
  t.field("Time_Delay", &Arrow_explore::Time_Delay)
      .field("damageRadius", &Arrow_explore::damageRadius)
      .field("Addition_Damage", &Arrow_explore::Addition_Damage)
      .field("myDamage", &Arrow_explore::myDamage)
      .field("Attack_Tag", &Arrow_explore::Attack_Tag)
      .field("isAttack_Ally", &Arrow_explore::isAttack_Ally)
      .field("forceMin", &Arrow_explore::forceMin)
      .field("forceMax", &Arrow_explore::forceMax)
      .operation("CheckCollider", &Arrow_explore::CheckCollider)
      .operation("Explore", &Arrow_explore::Explore);
}
BS_REFLECT(Arrow_explore);

void Arrow_explore::start() { invoke("CheckCollider", Time_Delay); }

Unit* Arrow_explore::pushable(const ColliderView& c) const {
  Object* struck = c.object.get();
  if (!struck || c.layer != physics::kRagdollLayer || !c.hitReceiver) return nullptr;
  Object& root = struck->transform().root()->object();
  // Whatever shares the explosion's own root is left out of its blast.
  if (&root == &transform().root()->object()) return nullptr;
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&root);
  Unit* victim = holder ? holder->getComponent<Unit>() : nullptr;
  // A ragdoll can have many colliders in the sphere. The mark set in CheckCollider makes the later
  // ones fail here, so the unit is pushed, hurt and counted once.
  if (!victim || victim->isHitBomd) return nullptr;
  if (!isAttack_Ally && !victim->object().compareTag(Attack_Tag)) return nullptr;
  return victim;
}

void Arrow_explore::CheckCollider() {
  int pushed = 0;
  for (const ColliderView& c : collidersInSphere(transform().position(), damageRadius)) {
    Unit* victim = pushable(c);
    if (!victim) continue;
    // The mark clears on the unit's own routine, so it cannot outlive a removed explosion.
    victim->markHitBomd();
    PushAnother(c, c.position);
    pushed++;
  }
  reportBlast(pushed);
}

void Arrow_explore::PushAnother(const ColliderView& other, Vec3 position) {
  // Drawn anew for each unit. With the default range and the half share, the push lies between
  // 2500 and 10000.
  force = Random::range(forceMin, forceMax);
  Object* struck = other.object.get();
  if (!struck) return;
  Object& root = struck->transform().root()->object();
  if (MuscleHit* receiver = other.hitReceiver.get()) {
    // The push goes against the way the unit's root faces, not outward from the centre of the
    // blast.
    receiver->hit(kUnpin, -root.transform().forward() * force * kRangedPushShare, position);
  }
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(&root);
  // Addition_Damage is a factor: 0.5 with myDamage 10 costs 5, and the default 0 costs nothing.
  if (Unit* victim = holder ? holder->getComponent<Unit>() : nullptr) victim->Take_Damage(myDamage * Addition_Damage);
}

void Arrow_explore::Explore() {
  // No mark is checked here, so an object with two colliders in the sphere is handled twice.
  for (const ColliderView& c : collidersInSphere(transform().position(), damageRadius)) Action_OnTrigger(c.object.get());
}

void Arrow_explore::Action_OnTrigger(Object* other) {
  if (!other || !other->compareTag(Attack_Tag)) return;
  if (Unit* victim = other->getComponent<Unit>()) victim->Take_Damage(myDamage * Addition_Damage);
}

}  // namespace bs
