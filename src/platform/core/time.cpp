#include "platform/core/time.h"

namespace bs::Time {
namespace {
constexpr float kFixedDelta = 0.02f;
struct Clock {
  float timeScale = 1;
  float delta = 0;
  float unscaledDelta = 0;
  double time = 0;
  double unscaledTime = 0;
  double fixedTime = 0;
  int64_t frames = 0;
  bool inFixed = false;
};
Clock clock;
}  // namespace

float timeScale() { return clock.timeScale; }
void setTimeScale(float scale) { clock.timeScale = scale < 0 ? 0 : scale; }
float deltaTime() { return clock.inFixed ? kFixedDelta : clock.delta; }
float unscaledDeltaTime() { return clock.unscaledDelta; }
float fixedDeltaTime() { return kFixedDelta; }
double time() { return clock.inFixed ? clock.fixedTime : clock.time; }
double unscaledTime() { return clock.unscaledTime; }
int64_t frameCount() { return clock.frames; }
bool inFixedStep() { return clock.inFixed; }

namespace detail {
void beginFrame(float unscaledDelta) {
  clock.frames++;
  clock.unscaledDelta = unscaledDelta;
  clock.delta = unscaledDelta * clock.timeScale;
  clock.time += clock.delta;
  clock.unscaledTime += unscaledDelta;
}
void beginFixedStep() {
  clock.inFixed = true;
  clock.fixedTime += kFixedDelta;
}
void endFixedStep() { clock.inFixed = false; }
void reset() { clock = Clock{}; }
double frameTime() { return clock.time; }
}  // namespace detail

}  // namespace bs::Time
