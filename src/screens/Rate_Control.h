#pragma once
// The rate button: opens this game's page in the store app, where the player can rate it.
#include "data/Constants.h"
#include "platform/core/reflection.h"

namespace bs {

class Rate_Control : public Component {
 public:
  Constants cons;  // carries the iOS rating page, which the store page below does not use

  void btnRate();

  static void reflect(TypeBuilder<Rate_Control>& t);
};

}  // namespace bs
