#include "platform/app/window_driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>

#include "platform/app/automation.h"
#include "platform/app/leak_report.h"
#include "platform/app/window.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"

namespace bs {

namespace {

// A frame longer than this (a breakpoint, a dragged window) is played as this long, so the game
// does not jump.
constexpr float kLongestFrame = 0.1f;

class WindowDriver : public FrameDriver {
 public:
  WindowDriver(std::unique_ptr<Window> window, Renderer& renderer) : window_(std::move(window)), renderer_(renderer) {}

  ~WindowDriver() override {
    // GL objects go while the context is still current.
    UiFrame::releaseGl();
    renderer_.releaseGl();
    window_.reset();
    Application::setHeadless(true);
  }

  bool beginFrame(float& unscaledDelta) override {
    window_->setVSyncCount(Quality::vSyncCount());
    if (!window_->pumpEvents()) return false;
    Application::setScreenSize(window_->width(), window_->height());
    const uint64_t now = SDL_GetPerformanceCounter();
    unscaledDelta = last_ == 0 ? 1.0f / 60.0f
                               : std::min(kLongestFrame, float(double(now - last_) / double(SDL_GetPerformanceFrequency())));
    last_ = now;
    unscaledDelta *= Application::playbackRate();
    return true;
  }

  void endFrame() override {
    renderer_.present(window_->width(), window_->height());
    window_->swap();
  }

  bool screenshot(const std::string& file) override {
    const Bitmap frame = renderer_.readFrame();
    if (frame.empty()) {
      Log::error("cannot write " + file + ": no frame has been drawn yet");
      return false;
    }
    if (!writePng(file, frame)) {
      const std::filesystem::path folder = std::filesystem::path(file).parent_path();
      std::error_code ec;
      const bool noFolder = !folder.empty() && !std::filesystem::is_directory(folder, ec);
      Log::error("cannot write " + file + (noFolder ? ": there is no folder " + folder.string() : std::string()));
      return false;
    }
    Log::info("screenshot " + file);
    return true;
  }

 private:
  std::unique_ptr<Window> window_;
  Renderer& renderer_;  // the engine's, which outlives the driver
  uint64_t last_ = 0;
};

const bool registered = [] {
  App::setWindowFactory([](Engine& engine, const AppOptions& options) -> std::unique_ptr<FrameDriver> {
    std::string why;
    auto driver = openWindowDriver(engine, options, &why);
    if (!driver) Log::warning("no window: " + why + "; running headless");
    return driver;
  });
  // The script's screenshot is taken one frame after its line starts, so that what the lines
  // before it changed has been drawn.
  Automation::registerAction(
      "screenshot", {[](const nlohmann::json& line) {
                       if (!line["screenshot"].is_string() || line["screenshot"].get<std::string>().empty())
                         throw ScriptError("\"screenshot\" takes a file name");
                     },
                     [](const nlohmann::json& line, Engine&) -> Automation::Poll {
                       const std::string file = line["screenshot"].get<std::string>();
                       return [file, waited = false]() mutable {
                         if (!waited) {
                           waited = true;
                           return false;
                         }
                         FrameDriver* driver = App::driver();
                         if (!driver || !driver->screenshot(file)) {
                           throw ScriptError("screenshot " + file + " was not written" +
                                             (Application::isHeadless() ? " (a headless run draws nothing)" : ""));
                         }
                         return true;
                       };
                     }});
  return true;
}();

}  // namespace

std::unique_ptr<FrameDriver> openWindowDriver(Engine& engine, const AppOptions& options, std::string* whyNot) {
  keepDriverLibrariesLoaded();
  WindowOptions w;
  w.width = options.width;
  w.height = options.height;
  w.vSyncCount = Quality::vSyncCount();
  auto window = Window::open(w, whyNot);
  if (!window) return nullptr;
  std::string error;
  Renderer& renderer = engine.system<RenderSubsystem>().renderer();
  if (!renderer.initGl(&error)) {
    if (whyNot) *whyNot = "the renderer cannot start: " + error;
    return nullptr;
  }
  UiFrame::initGl();
  Application::setHeadless(false);
  Application::setScreenSize(window->width(), window->height());
  return std::make_unique<WindowDriver>(std::move(window), renderer);
}

}  // namespace bs
