#pragma once
// Sits on the ragdoll side of a unit and passes the animation's balance moments to the unit:
// while the body is off balance the unit does not start or keep its attack.
#include "platform/core/reflection.h"

namespace bs {

class Unit;

class Puppet_Ani_Controller : public Component {
 public:
  Ref<Unit> unit;

  void start() override;
  void Ani_SetAttacking(bool isAttacking);
  static void reflect(TypeBuilder<Puppet_Ani_Controller>& t);
};

}  // namespace bs
