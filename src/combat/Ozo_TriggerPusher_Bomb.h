#pragma once
// A blast area. While active it checks a small sphere every frame and shoves outward, and hurts,
// every unit of its attack tag (every unit at all when it is not an arrow's) with a ragdoll
// muscle inside, each unit once per check however many of its muscles are inside. Its first push
// starts the countdown of `Time_Active`; once that runs out the bomb is spent.
#include <string>

#include "combat/CombatParts.h"
#include "platform/core/reflection.h"

namespace bs {

class Unit;

class Ozo_TriggerPusher_Bomb : public Component {
 public:
  bool isAuto_Attacking = true;  // also one check Time_Delay seconds after start
  float Time_Delay = 0;
  float Time_Active = 0;  // seconds left once counting; active while >= 0
  bool isTime_Active_Enable = false;
  float damageRadius = 0.2f;
  bool isActive = false;
  float forceMin = 8000;
  float forceMax = 40000;
  float force = 0;
  bool isAttack_Ally = false;
  float percent_Damage = 1;
  float myDamage = 0;
  std::string Attack_Tag;
  Ref<Unit> TargetUnit;

  void start() override;
  void update() override;
  // The attack tag of the arrow this bomb is a child of, or "".
  std::string Ozo_AttackTag() const;
  void CheckCollider();
  void PushAnother(const ColliderView& other, Vec3 position);

  static void reflect(TypeBuilder<Ozo_TriggerPusher_Bomb>& t);
};

}  // namespace bs
