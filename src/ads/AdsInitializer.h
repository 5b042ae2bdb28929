#pragma once
// Starts the ads service and nothing else, for scenes that want the service without the
// controller.
#include <string>

#include "platform/core/reflection.h"

namespace bs {

class AdsInitializer : public Component {
 public:
  std::string androidGameId = "put your Android ID";
  std::string iosGameId = "put your ios ID";
  bool testMode = false;

  void start() override;

  static void reflect(TypeBuilder<AdsInitializer>& t);
};

}  // namespace bs
