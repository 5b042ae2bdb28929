#include "platform/core/application.h"

namespace bs::Application {
namespace {
bool quitRequested = false;
int code = 0;
int width = 1280;
int height = 720;
bool headless = true;
float playback = 1.0f;
}  // namespace

void quit(int exitCode) {
  quitRequested = true;
  code = exitCode;
}
bool isQuitRequested() { return quitRequested; }
int exitCode() { return code; }
void resetQuit() {
  quitRequested = false;
  code = 0;
}
int screenWidth() { return width; }
int screenHeight() { return height; }
void setScreenSize(int w, int h) {
  width = w;
  height = h;
}
bool isHeadless() { return headless; }
void setHeadless(bool h) { headless = h; }
float playbackRate() { return playback; }
void setPlaybackRate(float rate) { playback = rate >= kSlowestPlayback ? (rate <= 1 ? rate : 1) : kSlowestPlayback; }

}  // namespace bs::Application
