/*
 * Creates an SDL window with a current OpenGL 3.3 core context, passes its events on and puts
 * finished frames on the screen. Window::open either hands out a complete window or undoes the
 * steps it took and gives a reason; the destructor undoes a successful open. A frame runs
 * pumpEvents, then drawing, then swap, which first saves a requested screenshot. The event handler
 * is shared by all windows, while the listener belongs to one.
 */
#include "platform/app/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/render/ui_frame.h"

namespace bs {

namespace {
// A function-local static is built at first use, so another file can store its handler during
// static initialisation, before any window exists.
std::function<void(const SDL_Event&)>& eventHandler() {
  static std::function<void(const SDL_Event&)> h;
  return h;
}
}  // namespace

bool isSoftwareRenderer(std::string_view glRenderer) {
  // Searches inside the string because drivers add details after the name: "llvmpipe (LLVM ...)"
  // still matches. Letter case matters.
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
    if (glRenderer.find(name) != std::string_view::npos) return true;
  return false;
}

void Window::setEventHandler(std::function<void(const SDL_Event&)> handler) { eventHandler() = std::move(handler); }
void Window::setUiPass(std::function<void()> pass) { UiFrame::setPass(std::move(pass)); }

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* whyNot) {
  auto fail = [&](const std::string& why) {
    if (whyNot) *whyNot = why;
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("no display: ") + SDL_GetError());
  // SDL falls back to drivers that draw nowhere a player could see; that is no display either,
  // unless asked for by name (SDL_VIDEODRIVER=offscreen draws screenshots without any X server).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // The variable's whole text must equal the driver's name: offscreen passes when asked for as
  // "offscreen", but not when SDL picked it from a list such as "x11,offscreen".
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("no display (only SDL's " + driver + " video driver is available)");
  }
  // These attributes must be set before SDL_CreateWindow, which chooses the pixel format from
  // them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The scene draws into its own buffers; the window only receives the finished picture and UI.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* sdl = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
  if (!sdl) {
    // The SDL error is copied before the clean-up calls, which could replace it.
    const std::string why = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(why);
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
  if (!ctx) {
    const std::string why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(sdl);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail(why);
  }
  SDL_GL_MakeCurrent(sdl, ctx);
  std::unique_ptr<Window> w(new Window());
  w->window_ = sdl;
  w->context_ = ctx;
  w->refreshSize();
  w->setVSyncCount(options.vSyncCount);
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  w->softwareRenderer_ = isSoftwareRenderer(renderer);
  Log::info(std::string("window ") + std::to_string(w->width_) + "x" + std::to_string(w->height_) + ", " + renderer +
            " (" + driver + ")");
  return w;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Asks for pixels, not window units: with high DPI allowed, a window 1280 units wide on a 2x
// display can be 2560 pixels wide.
void Window::refreshSize() { SDL_GL_GetDrawableSize(window_, &width_, &height_); }

void Window::setVSyncCount(int count) {
  // vSyncCount_ starts at -1, so the first count of 0 or more reaches the driver. After that an
  // unchanged count returns here, which makes a call every frame cheap. The count is stored even
  // when the driver refuses it, so the warning is not repeated for the same count.
  if (count < 0 || count == vSyncCount_) return;
  // GL swap intervals beyond 1 are rarely honoured; any count above 0 waits for one blank.
  if (SDL_GL_SetSwapInterval(count > 0 ? 1 : 0) != 0 && count > 0)
    Log::warning(std::string("vertical sync unavailable: ") + SDL_GetError());
  vSyncCount_ = count;
}

bool Window::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Only records the request: the events still queued are drained and handed on, and closed_ is
    // never reset, so later pumps keep returning false.
    if (e.type == SDL_QUIT) closed_ = true;
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
      refreshSize();
    if (listener_) listener_(e);
    if (eventHandler()) eventHandler()(e);
  }
  return !closed_;
}

Bitmap Window::captureBackBuffer() const {
  Bitmap img;
  img.width = width_;
  img.height = height_;
  img.rgba.resize(size_t(width_) * height_ * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  img.flipVertically();
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

bool Window::saveScreenshot(const std::string& path) const {
  if (writePng(path, captureBackBuffer())) return true;
  Log::error("cannot write screenshot " + path);
  return false;
}

void Window::swap() {
  if (!pendingScreenshot_.empty()) {
    if (saveScreenshot(pendingScreenshot_)) Log::info("screenshot " + pendingScreenshot_);
    // Cleared even when writing failed, so a bad path is not tried again at the next swap.
    pendingScreenshot_.clear();
  }
  SDL_GL_SwapWindow(window_);
}

void Window::swapBlank() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  swap();
  // Waits for the GL to complete, so timing this call measures work done and not merely queued.
  glFinish();
}

}  // namespace bs
