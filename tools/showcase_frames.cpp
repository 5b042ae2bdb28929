// Frame time of the Physics Lab showcase in a real window, against a window that only clears and
// swaps, and where the showcase frame's time goes. Run it in a release build under a display
// (xvfb-run on a machine without one):
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/showcase_frames [--units 200] [--frames 300] [--quality LEVEL] [--no-shadows]
//
// The lab's group sizes are raised to units / 2 each, in a scratch copy of the content. Every frame
// advances the game by exactly one fixed step (0.02 s), so each frame carries one physics step.
// Vertical sync is off: a frame costs what it costs. A windowed run with GL does not fit Google
// Benchmark's repeated-loop model (one window, one scene that changes as it plays), hence a tool.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "lab/PhysicsLab.h"
#include "platform/app/app.h"
#include "platform/app/engine_setup.h"
#include "platform/app/window.h"
#include "platform/app/window_driver.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/quality.h"
#include "platform/render/ui_frame.h"
#include "platform/ui/ui.h"

namespace {

using namespace bs;
using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Stamps the moments the engine's phases pass it: one stamper runs first in every phase, one
// last, so a pair brackets what all subsystems and components did in between.
struct PhaseStamps {
  Clock::time_point fixedBegin, fixedEnd, renderBegin, renderEnd;
  Clock::time_point uiBegin, uiEnd;
};
PhaseStamps stamps;

class FirstStamper : public Subsystem {
 public:
  int order() const override { return -1000000; }
  void beforeFixedUpdate() override { stamps.fixedBegin = Clock::now(); }
  void render() override { stamps.renderBegin = Clock::now(); }
};
class LastStamper : public Subsystem {
 public:
  int order() const override { return 1000000; }
  void afterFixedStep() override { stamps.fixedEnd = Clock::now(); }
  void render() override { stamps.renderEnd = Clock::now(); }
};

struct Row {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double mean() const {
    double s = 0;
    for (double v : values) s += v;
    return values.empty() ? 0 : s / double(values.size());
  }
  double median() const {
    std::vector<double> v = values;
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
};

// A copy of the content with the lab's groups raised to `perSide` each.
std::filesystem::path contentWithGroups(int perSide) {
  const std::filesystem::path from = Resources::defaultContentRoot();
  const std::filesystem::path to = std::filesystem::temp_directory_path() / ("battlesim-showcase-frames-" + std::to_string(::getpid()));
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  const auto scenePath = to / "scenes" / "Physics Lab.json";
  nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
  for (auto& object : scene["objects"]) {
    if (!object.contains("components")) continue;
    for (auto& component : object["components"])
      if (component.value("type", "") == "PhysicsLab") component["perSide"] = perSide;
  }
  std::ofstream(scenePath) << scene.dump(1);
  return to;
}

int usage() {
  std::fprintf(stderr, "usage: showcase_frames [--units N] [--frames N] [--warmup N] [--size WxH] [--quality LEVEL] [--no-shadows]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto built = bs::buildEngine();
  int units = 200, frames = 300, warmup = 100, width = 1280, height = 720;
  bool shadows = true;
  int quality = -1;  // the default level
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-shadows") {
      shadows = false;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--units") units = std::atoi(v);
    else if (a == "--frames") frames = std::atoi(v);
    else if (a == "--warmup") warmup = std::atoi(v);
    else if (a == "--quality") quality = std::atoi(v);
    else if (a == "--size" && std::sscanf(v, "%dx%d", &width, &height) == 2) {}
    else return usage();
  }
  if (units < 2 || frames < 1 || warmup < 0) return usage();

  const std::filesystem::path content = contentWithGroups(units / 2);
  Resources::setContentRoot(content);
  if (quality >= 0) Quality::setLevel(quality);
  Quality::setVSyncCount(0);
  // No distance receives shadows: the shadow pass is skipped.
  if (!shadows) Quality::setShadowDistance(0);

  AppOptions options;
  options.width = width;
  options.height = height;
  std::string why;
  std::unique_ptr<FrameDriver> driver = openWindowDriver(*built, options, &why);
  if (!driver) {
    std::fprintf(stderr, "showcase_frames: no window: %s\n", why.c_str());
    return 1;
  }
  FirstStamper first;
  LastStamper last;
  Engine& engine = *built;
  engine.addSubsystem(&first);
  engine.addSubsystem(&last);
  UiFrame::setPass([] {
    stamps.uiBegin = Clock::now();
    UI::drawImGuiFrame();
    stamps.uiEnd = Clock::now();
  });

  engine.loadSceneNow("Physics Lab");
  Row total, fixed, render3d, ui, rest, present;
  const float step = Time::fixedDeltaTime();
  for (int f = 0; f < warmup + frames; ++f) {
    float ignored = 0;
    const auto t0 = Clock::now();
    if (!driver->beginFrame(ignored)) break;
    stamps = {};
    engine.frame(step);
    const auto t1 = Clock::now();
    driver->endFrame();
    glFinish();
    const auto t2 = Clock::now();
    if (f < warmup) continue;
    const double fixedMs = stamps.fixedEnd > stamps.fixedBegin ? ms(stamps.fixedBegin, stamps.fixedEnd) : 0;
    const double renderMs = ms(stamps.renderBegin, stamps.renderEnd);
    const double uiMs = ms(stamps.uiBegin, stamps.uiEnd);
    total.add(ms(t0, t2));
    fixed.add(fixedMs);
    ui.add(uiMs);
    render3d.add(renderMs - uiMs);
    present.add(ms(t1, t2));
    rest.add(ms(t0, t1) - fixedMs - renderMs);
  }
  const PhysicsLab* lab = Engine::running().world().findObjectOfType<PhysicsLab>();
  const int humanoids = lab ? lab->humanoidCount() : 0;
  const int standing = lab ? lab->standingCount() : 0;
  engine.removeSubsystem(&first);
  engine.removeSubsystem(&last);
  engine.reset();
  UiFrame::setPass({});
  driver.reset();

  // The same window size with only clearing and swapping.
  Row bare;
  {
    WindowOptions w;
    w.width = width;
    w.height = height;
    w.vSyncCount = 0;
    auto window = Window::open(w, &why);
    if (!window) {
      std::fprintf(stderr, "showcase_frames: no window for the bare loop: %s\n", why.c_str());
      return 1;
    }
    for (int f = 0; f < warmup + frames; ++f) {
      const auto t0 = Clock::now();
      window->pumpEvents();
      glViewport(0, 0, window->width(), window->height());
      glClearColor(0.55f, 0.7f, 0.88f, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      window->swap();
      glFinish();
      if (f >= warmup) bare.add(ms(t0, Clock::now()));
    }
  }
  std::filesystem::remove_all(content);

  std::printf("Physics Lab showcase, %dx%d, %d humanoids (%d standing at the end), %d frames after %d warm-up, one 0.02 s step a frame, quality %s%s\n",
              width, height, humanoids, standing, frames, warmup, Quality::current().name.c_str(), shadows ? "" : ", no shadows");
  std::printf("%-50s %10s %10s\n", "", "mean ms", "median ms");
  const auto line = [](const char* what, const Row& r) { std::printf("%-50s %10.2f %10.2f\n", what, r.mean(), r.median()); };
  line("showcase frame", total);
  line("  fixed step (lab, navigation, ragdolls, Bullet)", fixed);
  line("  3D render submit (culling, batches, shadows)", render3d);
  line("  UI pass (layout and draw lists)", ui);
  line("  present, swap and GL finish (rasterising)", present);
  line("  rest (input, update, late update)", rest);
  line("clear and swap only", bare);
  std::printf("ratio showcase / clear-and-swap: %.1f\n", bare.mean() > 0 ? total.mean() / bare.mean() : 0.0);
  return 0;
}
