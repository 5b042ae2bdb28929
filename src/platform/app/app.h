#pragma once
// The battlesim program: command line, content check, store, start scene and the main loop,
// headless or in a window.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bs {

class Engine;

struct AppOptions {
  bool headless = false;
  std::string scene;  // name or build index; empty: build index 0
  std::string script;
  std::string store;
  std::optional<uint64_t> seed;
  int threads = 0;  // threads for the per-step work; 0: one per core, up to WorkerPool::kMostThreads
  std::string log;
  bool touch = false;
  std::string screenshot;
  double maxSeconds = 0;  // 0: no limit
  std::string content;
  bool checkContent = false;
  bool developer = false;  // act as the test build (developer buttons)
  int width = 1280;
  int height = 720;
  // The game's own options that were given (App::addGameOption): name and value, as given.
  std::vector<std::pair<std::string, std::string>> gameOptions;
};

// What drives frames: a window (events, drawing, swapping) or nothing at all (headless).
class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // Pumps events and says how many real seconds this frame lasts; false when the player closed
  // the window.
  virtual bool beginFrame(float& unscaledDelta) = 0;
  virtual void endFrame() {}
  // Writes the last drawn frame as a PNG; false (with an error logged) when it cannot.
  virtual bool screenshot(const std::string& file) = 0;
};

namespace App {
// Parses the arguments; exits with status 2 and the usage on bad ones.
int main(int argc, char** argv);
// Runs with parsed options; returns the exit status.
int run(const AppOptions& options);
// The window area registers how to open a window; null where none can be opened.
// It draws with the render subsystem of the engine it is given.
using WindowFactory = std::function<std::unique_ptr<FrameDriver>(Engine&, const AppOptions&)>;
void setWindowFactory(WindowFactory factory);

// What a plain start plays where no window can open: a scene that runs by itself, ending when a
// log line containing `finishedLine` appears (that line is printed as how it went) or after
// `maxSeconds` of game time. The game registers it; without one such a start runs its start scene
// headless for a few seconds.
struct HeadlessDemo {
  std::string scene;
  std::string finishedLine;
  double maxSeconds = 300;
};
void setHeadlessDemo(HeadlessDemo demo);

// The scene a plain start opens in a window, chosen by the game once the store is open (an empty
// or unknown name keeps build index 0). Headless starts always begin at build index 0.
using WindowStart = std::function<std::string()>;
void setWindowStart(WindowStart start);
// An option of the game's own ("--layout"), taking one value: read with the others; `apply` runs
// once the content is checked and before the store opens and the start scene loads. A non-empty
// answer is the one error line of a failed start (exit status 1).
struct GameOption {
  std::string name;
  std::string help;
  std::function<std::string(const std::string& value)> apply;
};
void addGameOption(GameOption option);
// The frame driver of the running program (screenshot action), null outside run().
FrameDriver* driver();
}  // namespace App

}  // namespace bs
