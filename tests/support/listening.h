#pragma once
// Listening tests: a scene plays into OpenAL Soft's loopback device (Audio::Backend::loopback) and
// the test mixes exactly the stretch of sound it wants to hear, in-process, with no wall clock.
#include "platform/audio/wav.h"

namespace bs::testing {

struct Recording {
  WavData wav;
  // Mixes `seconds` more of the loopback device's output onto the end of `wav`.
  void listen(double seconds);
};

}  // namespace bs::testing
