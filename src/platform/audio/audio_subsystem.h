#pragma once
// Audio in the engine loop. A run picks its output
// with Audio::open (the system output in a window, the null backend headless) or leaves it to the
// first sound, which opens the null backend.
#include "platform/core/engine.h"

namespace bs {

class AudioSubsystem : public Subsystem {
 public:
  // After everything else that ends the frame, so that sounds stopped this frame are counted.
  int order() const override { return SubsystemOrder::audio; }
  // Hands the voices of finished one-shots back to the pool.
  void endOfFrame() override;
};

}  // namespace bs
