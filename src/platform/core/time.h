#pragma once
// The game clock. `timeScale` is shared by everything: 0 pauses scaled time (and every wait on
// it), the battle speed setting picks 0.5 to 2. The engine loop advances the clock; game code reads.
#include <cstdint>

namespace bs::Time {

// The clock's state; the engine owns it.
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

float timeScale();
void setTimeScale(float scale);  // negative values are taken as 0

float deltaTime();          // scaled seconds of this frame (fixedDeltaTime inside a fixed step)
float unscaledDeltaTime();  // real seconds of this frame
float fixedDeltaTime();     // 0.02 s
double time();              // scaled game seconds since program start (advances per fixed step inside one)
double unscaledTime();      // unscaled seconds since program start
int64_t frameCount();
bool inFixedStep();

// Engine side: called by the main loop only.
namespace detail {
void beginFrame(float unscaledDelta);
void beginFixedStep();
void endFixedStep();
// The frame clock (scaled), whichever phase asks.
double frameTime();
}  // namespace detail

}  // namespace bs::Time
