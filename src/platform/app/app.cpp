#include "platform/app/app.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <optional>

#include <CLI/CLI.hpp>

#include "platform/app/automation.h"
#include "platform/app/engine_setup.h"
#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/reflection.h"
#include "platform/core/resources.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/core/template.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/input/input.h"
#include "platform/store/store.h"

namespace bs {

namespace {

constexpr float kHeadlessFrame = Engine::kGameFrame;
// Without a script or a time limit, a run that cannot open a window shows the start scene for
// this long and ends.
constexpr double kHeadlessDemoSeconds = 3.0;

App::WindowFactory& windowFactory() {
  static App::WindowFactory f;
  return f;
}
FrameDriver* currentDriver = nullptr;

bool demoRunning = false;

App::WindowStart& windowStart() {
  static App::WindowStart start;
  return start;
}

std::vector<App::GameOption>& gameOptions() {
  static std::vector<App::GameOption> options;
  return options;
}

// Runs the given game options in order; the first error ends the start.
std::string applyGameOptions(const AppOptions& o) {
  for (const auto& [name, value] : o.gameOptions)
    for (const App::GameOption& option : gameOptions())
      if (option.name == name)
        if (std::string error = option.apply(value); !error.empty()) return error;
  return {};
}

std::optional<App::HeadlessDemo>& headlessDemo() {
  static std::optional<App::HeadlessDemo> demo;
  return demo;
}

// A run that asked for a window and cannot have one: a plain start plays the registered demo, any
// other start runs its scene headless for a few seconds. Returns the scene to start.
std::string startWithoutWindow(bool plainStart, const std::string& start, double& maxSeconds) {
  const auto& demo = headlessDemo();
  if (!plainStart || !demo || SceneManager::buildIndexOf(demo->scene) < 0) {
    maxSeconds = kHeadlessDemoSeconds;
    std::printf("battlesim: no window can be opened here; running \"%s\" headless for %.0f seconds\n", start.c_str(), maxSeconds);
    return start;
  }
  maxSeconds = demo->maxSeconds;
  demoRunning = true;
  std::printf("battlesim: no window can be opened here; playing a short demo battle (\"%s\") headless\n", demo->scene.c_str());
  std::fflush(stdout);
  // The fighters' own log lines would bury the result: the demo shows only how it went, and
  // errors.
  Log::setQuiet(true);
  Log::addListener([match = demo->finishedLine](LogLevel level, std::string_view line) {
    if (level == LogLevel::error) std::fprintf(stderr, "[error] %.*s\n", int(line.size()), line.data());
    if (line.find(match) == std::string_view::npos) return;
    std::printf("battlesim: %.*s\n", int(line.size()), line.data());
    Application::quit(0);
  });
  return demo->scene;
}

class HeadlessDriver : public FrameDriver {
 public:
  bool beginFrame(float& unscaledDelta) override {
    unscaledDelta = kHeadlessFrame;
    return true;
  }
  bool screenshot(const std::string& file) override {
    Log::error("cannot write " + file + ": a headless run draws nothing");
    return false;
  }
};

// The largest window side a GL 3.3 driver is sure to give a frame buffer for.
constexpr int kMaxScreenSide = 16384;
// More threads than this only wait on each other in a step.
constexpr int kMostThreadsOption = 64;

// A whole number written in decimal digits only, within `max`; nothing else is taken (no sign,
// no spaces, no wrapping).
template <class T>
bool parseWhole(std::string_view text, T max, T& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out <= max;
}

bool parseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return parseWhole(std::string_view(text).substr(0, x), kMaxScreenSide, w) &&
         parseWhole(std::string_view(text).substr(x + 1), kMaxScreenSide, h) && w > 0 && h > 0;
}

// The start scene: a name, or a build index when the argument is a whole number.
std::string startSceneName(const std::string& scene) {
  const auto& list = SceneManager::buildList();
  if (scene.empty()) return list.empty() ? std::string() : list[0];
  if (scene.find_first_not_of("0123456789") == std::string::npos) {
    size_t index = 0;
    return parseWhole(scene, list.size(), index) && index < list.size() ? list[index] : std::string();
  }
  return SceneManager::isScene(scene) ? scene : std::string();
}

// The seconds of --max-seconds: CLI11's own range check lets NaN through and prints the largest
// double in full.
std::string checkSeconds(const std::string& text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0) {
    return "takes a number of seconds of 0 or more, not \"" + ScriptLine::excerpt(text) + "\"";
  }
  return {};
}

// One run of the program, step by step: each step answers an exit status when the run ends there.
class Run {
 public:
  explicit Run(const AppOptions& options) : o_(options), maxSeconds_(options.maxSeconds) {}

  int execute() {
    engine_ = buildEngine();
    if (auto status = openLog()) return *status;
    applyOptions();
    if (auto status = checkContent()) return *status;
    if (auto status = applyTheGameOptions()) return *status;
    if (auto status = loadScript()) return *status;
    if (auto status = chooseStartScene()) return *status;
    engine_->system<KeyValueStore>().open(o_.store.empty() ? KeyValueStore::defaultPath() : o_.store);
    openDriver();
    int status = playFrames();
    return shutDown(status);
  }

 private:
  std::optional<int> openLog() {
    if (!o_.log.empty() && !Log::openJsonFile(o_.log)) {
      std::fprintf(stderr, "battlesim: cannot write the log file %s\n", o_.log.c_str());
      return 2;
    }
    SceneManager::addLoadedListener([](const SceneManager::ActiveScene& scene) {
      Log::writeJsonLine(nlohmann::json{{"t", Time::time()}, {"event", "scene"}, {"name", scene.name}, {"index", scene.buildIndex}}.dump());
    });
    return std::nullopt;
  }

  void applyOptions() {
    if (o_.seed) Random::seed(*o_.seed);
    engine_->setting<WorkerPool>().setThreads(o_.threads > 0 ? o_.threads : WorkerPool::defaultThreads());
    Settings::setDeveloperRun(o_.developer);
    setTouchDevice(o_.touch);
    Input::setTouchEmulation(o_.touch);
    if (!o_.content.empty()) Resources::setContentRoot(o_.content);
  }

  // Every start checks all content first: the game never starts half-loaded.
  std::optional<int> checkContent() {
    try {
      const int count = Resources::loadEverything();
      if (!Resources::exists("scenes/build") || SceneManager::buildList().empty()) {
        throw ContentError((Resources::contentRoot() / "scenes" / "build.json").string(), "", "a build list naming at least one scene");
      }
      if (o_.checkContent) {
        std::printf("content ok: %d resources under %s\n", count, Resources::contentRoot().c_str());
        return 0;
      }
    } catch (const ContentError& e) {
      std::fprintf(stderr, "battlesim: bad content: %s\n", e.what());
      return 1;
    }
    return std::nullopt;
  }

  std::optional<int> applyTheGameOptions() {
    const std::string error = applyGameOptions(o_);
    if (error.empty()) return std::nullopt;
    std::fprintf(stderr, "battlesim: %s\n", error.c_str());
    return 1;
  }

  std::optional<int> loadScript() {
    if (o_.script.empty()) return std::nullopt;
    try {
      script_ = Automation::load(o_.script);
    } catch (const ScriptError& e) {
      std::fprintf(stderr, "battlesim: %s\n", e.what());
      return 1;
    }
    return std::nullopt;
  }

  std::optional<int> chooseStartScene() {
    start_ = startSceneName(o_.scene);
    if (!start_.empty()) return std::nullopt;
    std::fprintf(stderr, "battlesim: no scene %s\n", o_.scene.empty() ? "at build index 0" : ScriptLine::excerpt(o_.scene).c_str());
    return 2;
  }

  // A window when one was asked for and can open, else headless; then the sound output to match.
  void openDriver() {
    if (!o_.headless && windowFactory()) driver_ = windowFactory()(*engine_, o_);
    if (!driver_) {
      if (!o_.headless && !script_ && maxSeconds_ == 0) start_ = startWithoutWindow(o_.scene.empty(), start_, maxSeconds_);
      Application::setHeadless(true);
      Application::setScreenSize(o_.width, o_.height);
      driver_ = std::make_unique<HeadlessDriver>();
    } else if (o_.scene.empty() && windowStart()) {
      const std::string chosen = windowStart()();
      if (SceneManager::buildIndexOf(chosen) >= 0) start_ = chosen;
    }
    currentDriver = driver_.get();
    // A window plays through the machine's sound output. A headless run has no output at all:
    // players take every request and stay silent, and nothing waits on a mixer's clock.
    Audio::open({Application::isHeadless() ? Audio::Backend::none : Audio::Backend::system});
  }

  // Before each game frame: the script's next steps, a quit, the time limit (in game frames, so a
  // limited run ends at the same frame in a window and headless).
  bool beforeEachFrame() {
    if (script_) {
      script_->pump(*engine_);
      if (script_->finished()) return false;
    }
    if (Application::isQuitRequested()) return false;
    if (maxSeconds_ > 0 && elapsed_ >= maxSeconds_ - 1e-9) {
      // A script that the time limit cut short did not do what it says.
      if (script_) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", maxSeconds_);
        throw ScriptError(script_->position() + ": not finished when --max-seconds " + limit + " ran out");
      }
      return false;
    }
    elapsed_ += Engine::kGameFrame;
    return true;
  }

  int playFrames() {
    Engine& engine = *engine_;
    engine.loadSceneNow(start_);
    try {
      for (bool goOn = true; goOn;) {
        float dt = kHeadlessFrame;
        if (!driver_->beginFrame(dt)) break;
        goOn = engine.play(dt, [this] { return beforeEachFrame(); });
        driver_->endFrame();
      }
    } catch (const ScriptError& e) {
      std::fprintf(stderr, "battlesim: %s\n", e.what());
      return 1;
    }
    if (Application::isQuitRequested()) return Application::exitCode();
    if (demoRunning) std::printf("battlesim: the demo battle was still going after %.0f s\n", maxSeconds_);
    return 0;
  }

  int shutDown(int status) {
    if (!o_.screenshot.empty() && !driver_->screenshot(o_.screenshot) && status == 0) status = 1;
    currentDriver = nullptr;
    engine_->clearObjects();
    Audio::close();
    // Progress that never reached the file is a failed run, however the game itself ended.
    if (!engine_->system<KeyValueStore>().close() && status == 0) status = 1;
    Log::openJsonFile("");
    return status;
  }

  const AppOptions& o_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Automation> script_;
  std::unique_ptr<FrameDriver> driver_;
  std::string start_;
  double maxSeconds_;
  double elapsed_ = 0;
};

}  // namespace

namespace App {

void setHeadlessDemo(HeadlessDemo demo) { headlessDemo() = std::move(demo); }
void setWindowStart(WindowStart start) { windowStart() = std::move(start); }

void addGameOption(GameOption option) { gameOptions().push_back(std::move(option)); }

void setWindowFactory(WindowFactory factory) { windowFactory() = std::move(factory); }
FrameDriver* driver() { return currentDriver; }

int main(int argc, char** argv) {
  AppOptions o;
  CLI::App cli{"battlesim: a 3D physics battle simulator", "battlesim"};
  std::string size, seed, threads;
  cli.add_flag("--headless", o.headless, "no window, no audio device; frames advance as fast as possible");
  cli.add_option("--scene", o.scene, "start scene, by name or build index (default: build index 0)");
  cli.add_option("--script", o.script, "automation script (JSON lines); the run ends when it ends");
  cli.add_option("--store", o.store, "the stored-progress file (default: $XDG_DATA_HOME/battlesim/store.sqlite)");
  auto* seedOption = cli.add_option("--seed", seed, "seed of the shared random generator");
  auto* threadsOption = cli.add_option("--threads", threads, "threads for the physics step and the ragdolls (default: one per core, at most 8); the same seed plays the same battle on any number");
  cli.add_option("--log", o.log, "also write every log line as JSON lines to this file");
  cli.add_flag("--touch", o.touch, "act as a touch device (touch camera, grid-only placement)");
  cli.add_option("--screenshot", o.screenshot, "write the last frame as a PNG before the program ends");
  cli.add_option("--max-seconds", o.maxSeconds, "end the run after this many seconds of frame time")->check(checkSeconds);
  cli.add_option("--content", o.content, "read the game's content from this folder");
  cli.add_flag("--check-content", o.checkContent, "only check all content and exit");
  cli.add_flag("--developer", o.developer, "act as the test build: the menu shows the developer buttons");
  cli.add_option("--size", size, "screen size WxH (default 1280x720)");
  std::vector<std::string> gameValues(gameOptions().size());
  std::vector<CLI::Option*> gameFlags;
  for (size_t i = 0; i < gameOptions().size(); i++)
    gameFlags.push_back(cli.add_option(gameOptions()[i].name, gameValues[i], gameOptions()[i].help));
  try {
    cli.parse(argc, argv);
    if (!size.empty() && !parseSize(size, o.width, o.height)) {
      throw CLI::ValidationError("--size", "expected WxH with sides from 1 to " + std::to_string(kMaxScreenSide) +
                                               ", for instance 1280x720, not \"" + ScriptLine::excerpt(size) + "\"");
    }
    uint64_t seedValue = 0;
    if (seedOption->count() > 0 && !parseWhole(seed, std::numeric_limits<uint64_t>::max(), seedValue)) {
      throw CLI::ValidationError("--seed", "expected a whole number from 0 to " + std::to_string(std::numeric_limits<uint64_t>::max()) +
                                               ", not \"" + ScriptLine::excerpt(seed) + "\"");
    }
    if (seedOption->count() > 0) o.seed = seedValue;
    if (threadsOption->count() > 0 && (!parseWhole(threads, kMostThreadsOption, o.threads) || o.threads == 0)) {
      throw CLI::ValidationError("--threads", "expected a whole number from 1 to " + std::to_string(kMostThreadsOption) + ", not \"" +
                                                  ScriptLine::excerpt(threads) + "\"");
    }
    for (size_t i = 0; i < gameFlags.size(); i++)
      if (gameFlags[i]->count() > 0) o.gameOptions.emplace_back(gameOptions()[i].name, gameValues[i]);
  } catch (const CLI::CallForHelp&) {
    std::printf("%s", cli.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "battlesim: %s (battlesim --help lists the options)\n", e.what());
    return 2;
  }
  return run(o);
}

int run(const AppOptions& o) {
  Run program(o);
  return program.execute();
}

}  // namespace App
}  // namespace bs
