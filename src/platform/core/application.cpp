#include "platform/core/application.h"

#include "platform/core/engine.h"

namespace bs::Application {
namespace {
// The running program's state, kept by its engine so that a new engine starts from it.
struct State {
  bool quitRequested = false;
  int code = 0;
  int width = 1280;
  int height = 720;
  bool headless = true;
  float playback = 1.0f;
};
// Application's calls (screen size, quit, headless) are static and come from anywhere: the
// running engine's.
State& state() { return Engine::running().part<State>(); }
}  // namespace

void quit(int exitCode) {
  state().quitRequested = true;
  state().code = exitCode;
}
bool isQuitRequested() { return state().quitRequested; }
int exitCode() { return state().code; }
void resetQuit() {
  state().quitRequested = false;
  state().code = 0;
}
int screenWidth() { return state().width; }
int screenHeight() { return state().height; }
void setScreenSize(int w, int h) {
  state().width = w;
  state().height = h;
}
bool isHeadless() { return state().headless; }
void setHeadless(bool h) { state().headless = h; }
float playbackRate() { return state().playback; }
void setPlaybackRate(float rate) { state().playback = rate >= kSlowestPlayback ? (rate <= 1 ? rate : 1) : kSlowestPlayback; }

}  // namespace bs::Application
