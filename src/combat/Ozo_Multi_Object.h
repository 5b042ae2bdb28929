#pragma once
// Debris: when it starts, it throws 2 to 4 copies of a template in random directions. The copies
// carry the same component, switched off so that they do not burst again.
#include <memory>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class Ozo_Multi_Object : public Component {
 public:
  // What is copied. Live objects cannot be copied here, so a burst without one only warns.
  std::shared_ptr<Template> objPrefabs;
  std::vector<int> intNumb_Copy{2, 5};  // copies: lower bound included, upper excluded
  std::vector<float> ForcePush{20, 50};  // throw force: both bounds included
  int intNumb = 0;
  float force = 0;

  void start() override { Go_Muti(); }
  void Go_Muti();
  static void reflect(TypeBuilder<Ozo_Multi_Object>& t);
};

}  // namespace bs
