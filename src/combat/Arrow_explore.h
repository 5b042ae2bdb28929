#pragma once
// An arrow's explosion. Once, Time_Delay seconds after it is created, it throws back every unit
// of the attacked side (of both sides with isAttack_Ally) that has a ragdoll muscle within
// damageRadius, each unit once, and hurts it by the arrow's damage × Addition_Damage.
#include <string>

#include "combat/CombatParts.h"
#include "platform/core/reflection.h"

namespace bs {

class Unit;

class Arrow_explore : public Component {
 public:
  static constexpr float kUnpin = 10;
  // A shot's explosion reaches every unit within damageRadius, shot after shot, from beyond the
  // reach of those it strikes: throwing them as a blow does, a few shooters would keep a whole
  // army off its feet and out of the fight (four casters beat twenty units in the balance check).
  // It pushes with this share of its force: those it reaches stagger and fall, but stay near.
  // ... except the unit it bursts beside: within throwRadius of the burst across the ground it
  // pushes with its full force, away from the burst (a bomb throws the one it lands by, whichever
  // way; 0: nobody).
  static constexpr float kRangedPushShare = 0.5f;
  float throwRadius = 0;

  float Time_Delay = 0;
  float damageRadius = 2.5f;
  float Addition_Damage = 0;
  float myDamage = 0;
  std::string Attack_Tag;
  bool isAttack_Ally = false;
  float forceMin = 5000;  // N
  float forceMax = 20000;
  float force = 0;

  void start() override;
  void CheckCollider();
  void PushAnother(const ColliderView& other, Vec3 position);
  // A damage-only pass over everything within damageRadius (authored content may call it).
  void Explore();
  void Action_OnTrigger(Object* other);

  static void reflect(TypeBuilder<Arrow_explore>& t);

 private:
  // The unit a collider of the check belongs to when it is to be pushed, else null.
  Unit* pushable(const ColliderView& c) const;
};

}  // namespace bs
