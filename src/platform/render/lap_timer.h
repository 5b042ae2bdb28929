#pragma once
// Wall time of a frame's parts timed one after another: each lap() gives the milliseconds since
// the last (or since construction). Diagnostics only; nothing the game plays reads it.
#include <chrono>

namespace bs {

class LapTimer {
 public:
  double lap() {
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - since_).count();
    since_ = now;
    return ms;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point since_ = Clock::now();
};

}  // namespace bs
