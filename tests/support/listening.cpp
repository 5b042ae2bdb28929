/*
 * Appends rendered loopback sound to a recording, whose current sample rate turns seconds into
 * frames: 0.5 at 48000 asks for 24000.
 */
#include "support/listening.h"

#include <cmath>

#include "platform/audio/audio.h"

namespace bs::testing {

void Recording::listen(double seconds) {
  const WavData more = Audio::renderLoopback(static_cast<int>(std::lround(seconds * wav.sampleRate)));
  wav.channels = more.channels;
  wav.sampleRate = more.sampleRate;
  wav.bytes.insert(wav.bytes.end(), more.bytes.begin(), more.bytes.end());
}

}  // namespace bs::testing
