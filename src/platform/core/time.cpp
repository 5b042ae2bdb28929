#include "platform/core/time.h"

#include "platform/core/engine.h"

namespace bs::Time {
namespace {
constexpr float kFixedDelta = 0.02f;
// Time::deltaTime() and its kin are static calls from every component, routine and helper of the
// game: they read the running engine's clock.
Clock& clock() { return Engine::running().clock(); }
}  // namespace

float timeScale() { return clock().timeScale; }
void setTimeScale(float scale) { clock().timeScale = scale < 0 ? 0 : scale; }
float deltaTime() { return clock().inFixed ? kFixedDelta : clock().delta; }
float unscaledDeltaTime() { return clock().unscaledDelta; }
float fixedDeltaTime() { return kFixedDelta; }
double time() { return clock().inFixed ? clock().fixedTime : clock().time; }
double unscaledTime() { return clock().unscaledTime; }
int64_t frameCount() { return clock().frames; }
bool inFixedStep() { return clock().inFixed; }

namespace detail {
void beginFrame(float unscaledDelta) {
  Clock& c = clock();
  c.frames++;
  c.unscaledDelta = unscaledDelta;
  c.delta = unscaledDelta * c.timeScale;
  c.time += c.delta;
  c.unscaledTime += unscaledDelta;
}
void beginFixedStep() {
  Clock& c = clock();
  c.inFixed = true;
  c.fixedTime += kFixedDelta;
}
void endFixedStep() { clock().inFixed = false; }
double frameTime() { return clock().time; }
}  // namespace detail

}  // namespace bs::Time
