#pragma once
// A melee weapon's trigger. While its unit is landing a blow, every ragdoll muscle of another
// unit the weapon touches is shoved away from the weapon and hurt (allies too: a swing does not
// choose). Each attack pulse of the unit also costs its current target a doubled blow, so a
// weapon that misses still deals damage.
#include "combat/CombatParts.h"
#include "platform/core/reflection.h"

namespace bs {

class Unit;

class Ozo_TriggerPusher_Melee : public Component {
 public:
  float forceMin = 2000;
  float forceMax = 20000;
  float force = 0;  // drawn for the last push
  float percent_Damage = 1;
  Ref<Unit> myUnit;
  Ref<Unit> TargetUnit;
  int intCount_Fail = 0;  // pulses since the last weapon contact
  int intCount_Fail_Max = 1;
  bool intCount_Fail_bool = false;  // armed: the blow flag was clear since the last pulse

  void start() override { Ozo_xacdinh_myUnit(); }
  void update() override { Count_Fail_Melee_ATK(); }

  void Ozo_xacdinh_myUnit();
  void Count_Fail_Melee_ATK();
  void onTriggerEnter(Collider& other) override;
  // A collider began to touch the weapon's trigger.
  void onWeaponContact(const ColliderView& other);
  void PushAnother(const ColliderView& other, Vec3 position);

  static void reflect(TypeBuilder<Ozo_TriggerPusher_Melee>& t);
};

}  // namespace bs
