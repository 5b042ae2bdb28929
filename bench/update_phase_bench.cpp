// The frame's update phase alone (input, starts, every update, the animators' posing pass) in a
// real Skirmish, timed frame by frame by the wall clock from the release on. On a machine shared
// with other builds a frame now and then loses its thread for a while, which a mean takes in
// whole: the median frame is the steadier figure. Both are given per fixed step (50 a second
// against 60 frames), as the Skirmish scene bench gives its phases. Beside the wall clock, the
// main thread's own CPU time over the same span: what a loaded machine's scheduling does not
// inflate (work handed to the pool's other threads is not in it, the wait for them is not either).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "combat/Skirmish.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// From the first input hook of a frame to the first hook after its update phase.
struct UpdatePhaseClock : Subsystem {
  std::vector<double> frameMs;
  double cpuMs = 0;
  bool recording = false;
  double start = 0, cpuStart = 0;
  int order() const override { return -1'000'000; }
  void input() override {
    start = nowMs();
    cpuStart = threadCpuMs();
  }
  void afterUpdate() override {
    if (!recording) return;
    frameMs.push_back(nowMs() - start);
    cpuMs += threadCpuMs() - cpuStart;
  }
};

void BM_UpdatePhase(benchmark::State& state) {
  const int perSide = int(state.range(0));
  const double seconds = double(state.range(1));
  const int threads = int(state.range(2));
  UpdatePhaseClock clock;
  double steps = 0;
  for (auto _ : state) {
    Engine& engine = Engine::running();
    engine.setting<WorkerPool>().setThreads(threads);
    Application::setHeadless(true);
    Resources::setContentRoot(Resources::defaultContentRoot());
    Resources::clearCache();
    engine.reset();
    Time::setTimeScale(1);
    Random::seed(1);
    engine.addSubsystem(&clock);
    engine.loadSceneNow("Skirmish");
    Skirmish* skirmish = Skirmish::instance.get();
    if (!skirmish) break;
    skirmish->knightCount = skirmish->enemyCount = perSide;
    while (!skirmish->released()) engine.frame(kFrame);
    clock.recording = true;
    const auto stepsBefore = engine.system<Physics>().world().stepCount();
    const double releasedAt = Time::time();
    while (!skirmish->finished() && Time::time() - releasedAt < seconds) engine.frame(kFrame);
    steps = double(engine.system<Physics>().world().stepCount() - stepsBefore);
    clock.recording = false;
    engine.reset();
    engine.removeSubsystem(&clock);
    engine.setting<WorkerPool>().setThreads(1);
  }
  std::vector<double> frames = clock.frameMs;
  if (frames.empty() || steps <= 0) return;
  double total = 0;
  for (double ms : frames) total += ms;
  std::nth_element(frames.begin(), frames.begin() + long(frames.size() / 2), frames.end());
  const double framesPerStep = double(frames.size()) / steps;
  state.counters["threads"] = threads;
  state.counters["update_ms_step"] = total / steps;
  state.counters["update_median_ms_step"] = frames[frames.size() / 2] * framesPerStep;
  state.counters["update_cpu_ms_step"] = clock.cpuMs / steps;
}
// Arguments: units a side, game seconds after the release, threads.
BENCHMARK(BM_UpdatePhase)
    ->ArgsProduct({{250}, {20}, {1, 8}})
    ->ArgsProduct({{500}, {12}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace bs
