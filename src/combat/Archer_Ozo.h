#pragma once
// A thrower: a Unit that spawns and throws one shot at once whenever its animation calls
// Ozo_Shoot at the moment of release. Each throw varies at random, and close targets get an
// extra share so that lobbed shots still reach them.
#include <memory>

#include "platform/core/object.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class Archer_Ozo : public Component {
 public:
  static constexpr float kSpreadMin = 0.7f;
  static constexpr float kSpreadMax = 1.3f;
  static constexpr float kNear = 5, kNearBoost = 1.5f;
  static constexpr float kMiddle = 10, kMiddleBoost = 1.2f;

  std::shared_ptr<Template> arrow;
  Ref<Object> arrowSpawner;
  float Force_Percent = 1;
  float Height_Percent = 1;
  Ref<Object> newArrow;
  float shootingForce = 0;

  void Ozo_Shoot();
  // The shot's strength for a target `distance` metres away and a random draw in [0.7, 1.3].
  static float strengthFor(float distance, float draw);

  static void reflect(TypeBuilder<Archer_Ozo>& t);
};

}  // namespace bs
