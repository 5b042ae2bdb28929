/*
 * Runs the game's frames in a window and registers that ability with the program during static
 * initialisation. The window factory calls openWindowDriver, which opens the window, starts the GL
 * side of the renderer and the UI, and only then turns headless mode off; a failure yields no
 * driver and a reason. For each frame, beginFrame handles events and elapsed time, the game is
 * played, and endFrame presents and swaps. With --frame-report, one lap timer running through both
 * calls splits the frame's wall time into parts for FrameReport.
 */
#include "platform/app/window_driver.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/app/automation.h"
#include "platform/app/leak_report.h"
#include "platform/app/window.h"
#include "platform/app/window_frame_report.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/lap_timer.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"

namespace bs {

namespace {

// A frame longer than this (a breakpoint, a dragged window) is played as this long, so the game
// does not jump.
constexpr float kLongestFrame = 0.1f;

constexpr const char* kFrameReportOption = "--frame-report";
// Frames of clearing and swapping alone that the frame report's baseline averages.
constexpr int kClearAndSwapFrames = 30;

// The seconds of --frame-report, or an error line.
std::optional<double> frameReportSeconds(const std::string& value, std::string* error) {
  // end shows where the number stopped, so trailing text as in "5s" is refused. strtod also
  // accepts "inf" and "nan", which the isfinite test turns away.
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) {
    if (error) *error = std::string(kFrameReportOption) + ": expected a number of seconds above 0, not \"" + value + "\"";
    return std::nullopt;
  }
  return seconds;
}

// The --frame-report that was given, if any.
std::optional<FrameReport> frameReportOf(const AppOptions& options) {
  // When the option is given more than once, the first usable value wins; unusable ones are passed
  // over without a message.
  for (const auto& [name, value] : options.gameOptions)
    if (name == kFrameReportOption)
      if (auto seconds = frameReportSeconds(value, nullptr)) return FrameReport(*seconds);
  return std::nullopt;
}

// Owns the window but only borrows the renderer, whose GL objects live in this window's context.
// The destructor therefore releases them itself, since the renderer outlives the driver and the
// context would be gone by the time it is destroyed.
class WindowDriver : public FrameDriver {
 public:
  WindowDriver(std::unique_ptr<Window> window, RenderSubsystem& render, std::optional<FrameReport> report)
      : window_(std::move(window)), render_(render), renderer_(render.renderer()), report_(std::move(report)) {}

  ~WindowDriver() override {
    // GL objects go while the context is still current.
    UiFrame::releaseGl();
    renderer_.releaseGl();
    window_.reset();
    Application::setHeadless(true);
  }

  bool beginFrame(float& unscaledDelta) override {
    window_->setVSyncCount(Quality::vSyncCount());
    // Runs once, after the vertical sync setting is applied, so that blank and drawn frames wait
    // alike. It comes before the lap below, which keeps the 30 blank swaps out of the first
    // frame's figures.
    if (report_ && !baselineTaken_) measureClearAndSwap();
    frameTimer_.lap();
    if (!window_->pumpEvents()) return false;
    Application::setScreenSize(window_->width(), window_->height());
    const uint64_t now = SDL_GetPerformanceCounter();
    // last_ is 0 until the first frame, which has no earlier one to measure from and counts as
    // 1/60 s. The cap comes before the playback rate: a gap of 0.25 s becomes 0.1, and at rate 2
    // the game is handed 0.2.
    unscaledDelta = last_ == 0 ? 1.0f / 60.0f
                               : std::min(kLongestFrame, float(double(now - last_) / double(SDL_GetPerformanceFrequency())));
    last_ = now;
    unscaledDelta *= Application::playbackRate();
    // Noted before the game is played, so that reportFrame can subtract them to get this frame's
    // share.
    frameStartedAt_ = Time::frameCount();
    gameTimeAtStart_ = Time::time();
    sample_.wallMs = frameTimer_.lap();  // pumping events
    return true;
  }

  void endFrame() override {
    if (report_) {
      sample_.playMs = frameTimer_.lap();
      // Waits for the drawing issued so far, so that GL work counts as finish time instead of
      // hiding in the swap. Done only for the report, because it stalls the CPU.
      glFinish();
      sample_.finishMs = frameTimer_.lap();
    }
    renderer_.present(window_->width(), window_->height());
    window_->swap();
    if (report_) reportFrame();
  }

  bool screenshot(const std::string& file) override {
    // Reads the renderer's own frame, because the window's back buffer has undefined contents
    // after a swap.
    const Bitmap frame = renderer_.readFrame();
    if (frame.empty()) {
      Log::error("cannot write " + file + ": no frame has been drawn yet");
      return false;
    }
    if (!writePng(file, frame)) {
      const std::filesystem::path folder = std::filesystem::path(file).parent_path();
      std::error_code ec;
      // This only explains a failure that already happened. A bare "shot.png" has an empty parent
      // path and gets no folder hint, and passing ec keeps is_directory from throwing.
      const bool noFolder = !folder.empty() && !std::filesystem::is_directory(folder, ec);
      Log::error("cannot write " + file + (noFolder ? ": there is no folder " + folder.string() : std::string()));
      return false;
    }
    Log::info("screenshot " + file);
    return true;
  }

 private:
  // The report's baseline: this window cleared and swapped with nothing drawn.
  void measureClearAndSwap() {
    baselineTaken_ = true;
    LapTimer timer;
    for (int i = 0; i < kClearAndSwapFrames; ++i) window_->swapBlank();
    report_->setClearAndSwapMs(timer.lap() / kClearAndSwapFrames);
  }

  void reportFrame() {
    sample_.swapMs = frameTimer_.lap();
    // wallMs holds only the event pumping until here: 1 ms of that, 200 played, 20 finishing and 5
    // swapping make 226. Time between endFrame and the next beginFrame is left out.
    sample_.wallMs += sample_.playMs + sample_.finishMs + sample_.swapMs;
    sample_.gameFrames = int(Time::frameCount() - frameStartedAt_);
    sample_.gameSeconds = Time::time() - gameTimeAtStart_;
    sample_.render = render_.lastTimes();
    sample_.stats = renderer_.stats();
    if (const std::string line = report_->add(sample_); !line.empty()) Log::info(line);
  }

  std::unique_ptr<Window> window_;
  RenderSubsystem& render_;  // the engine's, which outlives the driver
  Renderer& renderer_;
  uint64_t last_ = 0;
  std::optional<FrameReport> report_;
  bool baselineTaken_ = false;
  LapTimer frameTimer_;
  FrameSample sample_;
  int64_t frameStartedAt_ = 0;
  double gameTimeAtStart_ = 0;
};

const bool registered = [] {
  App::setWindowFactory([](Engine& engine, const AppOptions& options) -> std::unique_ptr<FrameDriver> {
    std::string why;
    auto driver = openWindowDriver(engine, options, &why);
    if (!driver) Log::warning("no window: " + why + "; running headless");
    return driver;
  });
  App::addGameOption({kFrameReportOption,
                      "in a window, log every SECONDS where the frames went (simulation, render passes, swap) "
                      "against a frame that only clears and swaps",
                      [](const std::string& value) {
                        std::string error;
                        frameReportSeconds(value, &error);
                        return error;
                      }});
  // The script's screenshot is taken one frame after its line starts, so that what the lines
  // before it changed has been drawn.
  Automation::registerAction(
      "screenshot", {[](const nlohmann::json& line) {
                       if (!line["screenshot"].is_string() || line["screenshot"].get<std::string>().empty())
                         throw ScriptError("\"screenshot\" takes a file name");
                     },
                     [](const nlohmann::json& line, Engine&) -> Automation::Poll {
                       const std::string file = line["screenshot"].get<std::string>();
                       // The poll outlives this call, so it keeps its own copy of the file name
                       // and its own waited flag. The first poll only returns false; the second
                       // writes the picture and returns true, or throws.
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
  // beginFrame sets the count again every frame, so a quality change after this point still takes
  // effect.
  w.vSyncCount = Quality::vSyncCount();
  auto window = Window::open(w, whyNot);
  if (!window) return nullptr;
  // Multisampling and wide shadows cost a CPU-drawn frame several times what the battle costs,
  // so there the game starts a notch lower; a level the player stored still applies over it.
  if (window->softwareRenderer()) Quality::setLevel(Quality::kSoftwareRendererLevel);
  std::string error;
  Renderer& renderer = engine.system<RenderSubsystem>().renderer();
  if (!renderer.initGl(&error)) {
    if (whyNot) *whyNot = "the renderer cannot start: " + error;
    // Returning drops the local window, which destroys its context and SDL window. Headless mode
    // has not been turned off yet, so it needs no restoring.
    return nullptr;
  }
  UiFrame::initGl();
  Application::setHeadless(false);
  Application::setScreenSize(window->width(), window->height());
  return std::make_unique<WindowDriver>(std::move(window), engine.system<RenderSubsystem>(), frameReportOf(options));
}

}  // namespace bs
