#pragma once
// Switches authored objects on when it starts (a spawn flash, a banner).
#include <vector>

#include "platform/core/reflection.h"

namespace bs {

class SpawnEffect : public Component {
 public:
  std::vector<Ref<Object>> objectShows;

  void start() override { Call_SpawnEffect(); }
  void Call_SpawnEffect();
  static void reflect(TypeBuilder<SpawnEffect>& t);
};

}  // namespace bs
