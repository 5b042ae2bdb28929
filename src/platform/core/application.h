#pragma once
// The running program: quit requests and the screen size that cameras and UI lay out against.
namespace bs::Application {

void quit(int exitCode = 0);
bool isQuitRequested();
int exitCode();
void resetQuit();

// The screen in pixels: the window's drawable size, or 1280x720 (or --size) headless.
int screenWidth();
int screenHeight();
void setScreenSize(int width, int height);
bool isHeadless();
void setHeadless(bool headless);

// How fast a window plays game frames against real time: 1 normally, less for a slow-motion
// moment. The game frames stay whole frames of the same length, so nothing that happens in the
// game depends on it; headless runs play as fast as they can whatever it is.
inline constexpr float kSlowestPlayback = 0.05f;
float playbackRate();
void setPlaybackRate(float rate);  // clamped to [kSlowestPlayback, 1]

}  // namespace bs::Application
