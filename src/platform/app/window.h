#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context (loaded through libepoxy), resizable,
// with vertical sync as a setting and PNG screen shots of the back buffer.
//
// Opening fails cleanly (no window, a reason) where there is no display, so callers fall back to
// headless runs.
//
// Seams for the other areas, settable before any window exists:
//   Window::setEventHandler(fn)  every SDL event of every pump, after the window's own handling
//                                (input fills this)
//   Window::setUiPass(fn)        the UI pass, run each frame between ImGui::NewFrame() and
//                                ImGui::Render() (see platform/render/ui_frame.h)
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/image.h"

union SDL_Event;
struct SDL_Window;

namespace bs {

struct WindowOptions {
  std::string title = "battlesim";
  int width = 1280;   // pixels
  int height = 720;
  bool resizable = true;
  bool hidden = false;
  int vSyncCount = 1;  // 0 = off, 1 or more = wait for the vertical blank
};

// True for a GL_RENDERER string of a driver that draws on the CPU (Mesa's llvmpipe, softpipe or
// swrast, SwiftShader): there every pixel costs the cores the simulation runs on.
bool isSoftwareRenderer(std::string_view glRenderer);

class Window {
 public:
  // Nothing (and the reason in `whyNot`) when no display or no GL 3.3 core context can be made.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string* whyNot = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Size of the drawable area in pixels (what the camera and UI should use).
  int width() const { return width_; }
  int height() const { return height_; }

  bool softwareRenderer() const { return softwareRenderer_; }

  int vSyncCount() const { return vSyncCount_; }
  void setVSyncCount(int count);

  // Handles closing and resizing; hands every event to the listener (input) as well. False once
  // the player closed the window.
  bool pumpEvents();
  void setEventListener(std::function<void(const SDL_Event&)> listener) { listener_ = std::move(listener); }
  static void setEventHandler(std::function<void(const SDL_Event&)> handler);
  static void setUiPass(std::function<void()> pass);
  bool closeRequested() const { return closed_; }

  // The back buffer as drawn so far this frame (opaque, top row first).
  Bitmap captureBackBuffer() const;
  bool saveScreenshot(const std::string& path) const;
  // Saved by the next swap(), after everything of the frame (UI included) is drawn.
  void requestScreenshot(const std::string& path) { pendingScreenshot_ = path; }
  void swap();
  // Clears the window to black, swaps and waits for the GL: the cheapest frame a window shows, the
  // baseline to measure drawn frames against.
  void swapBlank();

  SDL_Window* sdlWindow() const { return window_; }
  void* glContext() const { return context_; }

 private:
  Window() = default;
  void refreshSize();

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
  int vSyncCount_ = -1;
  bool closed_ = false;
  bool softwareRenderer_ = false;
  std::string pendingScreenshot_;
  std::function<void(const SDL_Event&)> listener_;
};

}  // namespace bs
