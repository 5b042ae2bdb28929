#pragma once
// An impact point on a heavy unit: at each blow it checks a small sphere once, throws the first
// ragdoll muscle of another unit it finds backwards, and hurts the unit's current target.
#include "combat/CombatParts.h"
#include "platform/core/reflection.h"

namespace bs {

class Unit;

class Ozo_TriggerEnter : public Component {
 public:
  float damageRadius = 0.5f;
  Ref<Unit> myUnit;
  float forceMin = 5000;
  float forceMax = 20000;
  float force = 0;

  void start() override;
  void update() override;
  void CheckCollider();
  void PushAnother(const ColliderView& other, Vec3 position);

  static void reflect(TypeBuilder<Ozo_TriggerEnter>& t);
};

}  // namespace bs
