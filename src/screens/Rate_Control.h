#pragma once
// The rate button: opens this game's page in the store, where the player can rate it. The button
// is shown only where that page can be opened (a web address and a program that opens it); on a
// desktop with neither it would do nothing.
#include <string>

#include "data/Constants.h"
#include "platform/core/reflection.h"

namespace bs {

class Rate_Control : public Component {
 public:
  Constants cons;  // carries the iOS rating page, which the store page below does not use
  // The button that calls btnRate; hidden at start when the store page cannot be opened here.
  Ref<Object> rateButton;

  void start() override;
  void btnRate();

  // The store page of this game, as the settings build it.
  static std::string storePage();

  static void reflect(TypeBuilder<Rate_Control>& t);
};

}  // namespace bs
