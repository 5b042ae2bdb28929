#pragma once
// Helpers shared by the audio tests: test tones, a single-frequency detector and a log capture.
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/wav.h"
#include "platform/core/log.h"

namespace bs::test {

// `seconds` of a sine at `hz` and `amplitude`; whole cycles loop without a click when
// hz * seconds is an integer.
inline std::vector<float> tone(float hz, float seconds, float amplitude = 0.5f, int rate = 44100) {
  std::vector<float> out(size_t(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) out[i] = amplitude * std::sin(6.283185307f * hz * float(i) / float(rate));
  return out;
}

// The amplitude of the `hz` component of channel 0 over frames [first, first + count) (Goertzel).
inline double toneAmplitude(const WavData& wav, float hz, int64_t first, int64_t count) {
  const double w = 2.0 * M_PI * hz / wav.sampleRate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int64_t i = first; i < first + count; ++i) {
    const double s0 = wav.sample(i, 0) + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / double(count);
}

inline float peak(const WavData& wav, int64_t first = 0, int64_t count = -1) {
  if (count < 0) count = wav.frames() - first;
  float top = 0;
  for (int64_t i = first; i < first + count; ++i) {
    for (int c = 0; c < wav.channels; ++c) top = std::max(top, std::fabs(wav.sample(i, c)));
  }
  return top;
}

// Collects the error lines logged while it lives, with the human output silenced.
class ErrorCapture {
 public:
  ErrorCapture() {
    Log::setQuiet(true);
    id_ = Log::addListener([this](LogLevel level, std::string_view message) {
      if (level == LogLevel::error) errors.emplace_back(message);
    });
  }
  ~ErrorCapture() {
    Log::removeListener(id_);
    Log::setQuiet(false);
  }
  std::vector<std::string> errors;

 private:
  int id_ = 0;
};

}  // namespace bs::test
