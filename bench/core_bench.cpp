// The engine core against plain C++ doing the same work: frames over components, routines
// against timer callbacks, and template instantiation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"
#include "platform/core/world.h"

namespace bs {
namespace {

// Measures three engine services: a frame over 10,000 components, the resuming of 10,000 routines,
// and the making and destroying of a 40-object template. The first two have a counterpart in plain
// C++ with the same number of objects or callbacks, so the figures can be set side by side. The
// engine benchmarks share the one running Engine and reset it before and after their work.
// EmptyUpdate serves both the frame benchmark and the template, whose JSON refers to it by type
// name.
struct EmptyUpdate : Component {
  void update() override { benchmark::ClobberMemory(); }
  static void reflect(TypeBuilder<EmptyUpdate>&) {}
};
BS_REFLECT(EmptyUpdate);

constexpr int kComponents = 10'000;

void BM_FrameOverComponents(benchmark::State& state) {
  Engine::running().reset();
  for (int i = 0; i < kComponents; i++) createObject("o")->addComponent<EmptyUpdate>();
  // One untimed frame first, so that first-frame work stays out of the figure.
  Engine::running().frame(1.0f / 60);
  for (auto _ : state) Engine::running().frame(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * kComponents);
  Engine::running().reset();
}
BENCHMARK(BM_FrameOverComponents)->Unit(benchmark::kMicrosecond);

// The baseline: the same objects, a plain loop of virtual calls.
struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void update() = 0;
};
struct PlainEmpty : PlainBase {
  void update() override { benchmark::ClobberMemory(); }
};
void BM_PlainVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainBase>> objects;
  for (int i = 0; i < kComponents; i++) objects.push_back(std::make_unique<PlainEmpty>());
  for (auto _ : state) {
    for (auto& o : objects) o->update();
  }
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

struct Waiter : Component {
  long resumes = 0;
  // The routine has no end of its own: each resume adds one and waits again, so the number of live
  // routines stays the same through the run.
  Routine loop() {
    for (;;) {
      co_await wait(0);
      resumes++;
    }
  }
  static void reflect(TypeBuilder<Waiter>&) {}
};
BS_REFLECT(Waiter);

constexpr int kRoutines = 10'000;

// Every routine waits on time and is due each frame: the frame's routine phase resumes all.
void BM_ResumeRoutines(benchmark::State& state) {
  Engine::running().reset();
  Waiter& w = createObject("w")->addComponent<Waiter>();
  // All the routines belong to one component, so they share its resumes counter.
  for (int i = 0; i < kRoutines; i++) w.startRoutine(w.loop());
  // Only the routine phase runs here, not a whole frame. The waits are for 0 seconds, so they come
  // due without the loop moving the clock.
  for (auto _ : state) Routines::runFrame();
  state.SetItemsProcessed(state.iterations() * kRoutines);
  Engine::running().reset();
}
BENCHMARK(BM_ResumeRoutines)->Unit(benchmark::kMicrosecond);

void BM_TimerListCallbacks(benchmark::State& state) {
  struct Timer {
    double due;
    std::function<void()> callback;
  };
  long resumes = 0;
  std::vector<Timer> timers;
  for (int i = 0; i < kRoutines; i++) timers.push_back({0, [&resumes] { resumes++; }});
  double now = 0;
  for (auto _ : state) {
    now += 1.0 / 60;
    for (auto& t : timers) {
      if (t.due <= now) {
        t.callback();
        // Due again at the next iteration, since now grows by 1/60 first: a timer set to 1/60 is
        // met by 2/60. So every timer fires in every iteration.
        t.due = now;
      }
    }
  }
  benchmark::DoNotOptimize(resumes);
  state.SetItemsProcessed(state.iterations() * kRoutines);
}
BENCHMARK(BM_TimerListCallbacks)->Unit(benchmark::kMicrosecond);

// A unit-sized template: a root with 39 descendants, a few components each.
std::shared_ptr<Template> fortyObjectTemplate() {
  const auto dir = std::filesystem::temp_directory_path() / "battlesim-bench-content";
  std::filesystem::create_directories(dir);
  // The root and the 13 limbs carry one EmptyUpdate each, 14 in all, and the 26 parts name no
  // components. With the root that makes 1 + 13 + 26 = 40 objects.
  Json node = {{"components", Json::array({{{"type", "EmptyUpdate"}}})}, {"children", Json::array()}};
  for (int limb = 0; limb < 13; limb++) {
    Json child = {{"name", "limb" + std::to_string(limb)},
                  {"position", {0.1 * limb, 1, 0}},
                  {"components", Json::array({{{"type", "EmptyUpdate"}}})},
                  {"children", Json::array()}};
    for (int part = 0; part < 2; part++) child["children"].push_back({{"name", "part" + std::to_string(part)}});
    // push_back stores a copy of child, so its parts have to be added before this.
    node["children"].push_back(child);
  }
  std::ofstream(dir / "Unit.json") << node.dump();
  Resources::setContentRoot(dir);
  return Resources::load<Template>("Unit");
}

void BM_InstantiateAndDestroyFortyObjects(benchmark::State& state) {
  Engine::running().reset();
  auto t = fortyObjectTemplate();
  for (auto _ : state) {
    Object* o = t->instantiate({0, 0, 0}, Quat(1, 0, 0, 0));
    Engine::running().world().destroy(o);
    // Flushing inside the loop counts the teardown with each iteration and keeps destroyed objects
    // from piling up.
    Engine::running().world().flushDestroys();
  }
  state.SetItemsProcessed(state.iterations());
  Engine::running().reset();
  // fortyObjectTemplate moved the content root to its temporary folder. Without this, later
  // benchmarks would look for their content there.
  Resources::setContentRoot(Resources::defaultContentRoot());
}
BENCHMARK(BM_InstantiateAndDestroyFortyObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bs
