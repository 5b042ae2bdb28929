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

}  // namespace bs::Application
