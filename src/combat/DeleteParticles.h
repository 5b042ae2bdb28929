#pragma once
// A dead body: when it starts it joins the manager's dead bodies and is tossed upwards, tilted
// at random.
#include "platform/core/reflection.h"

namespace bs {

class DeleteParticles : public Component {
 public:
  float Force_Push_Max = 1000;
  float Force_Push_Min = 500;
  float Force_Push = 0;
  Vec3 Force_Direct{0.0f};

  void start() override;
  void PushMe();
  static void reflect(TypeBuilder<DeleteParticles>& t);
};

}  // namespace bs
