// Our own work around the physics step on the worker pool: the Skirmish scene at a given size,
// seed 1, headless, on a given number of threads, timed by the wall clock (the work is spread
// over threads, so the stepping thread's CPU time would leave the others out). Each figure is ms
// per fixed step over the battle from the release on:
//   targets   the ragdolls taking their animated targets (RagdollController)
//   push      object poses into the world        drive / guard   the ragdolls' before / after step
//   pull      the bodies' poses back onto the objects
//   bullet    Bullet's own step
//   behaviour the components' fixed updates (the units' target search), the side grids and the
//             levels of detail
//   updates   the frame's updates (the animators)
// Arguments: units a side, game seconds after the release, threads.
#include <benchmark/benchmark.h>

#include <LinearMath/btQuickprof.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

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

double wallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Bullet's and our profile zones by name, on the stepping thread alone (zones a worker enters
// belong to a loop the stepping thread already times), over one call of `run`.
class WallZones {
 public:
  template <class Run>
  void record(Run&& run) {
    btEnterProfileZoneFunc* const enterBefore = btGetCurrentEnterProfileZoneFunc();
    btLeaveProfileZoneFunc* const leaveBefore = btGetCurrentLeaveProfileZoneFunc();
    current_ = this;
    owner_ = std::this_thread::get_id();
    btSetCustomEnterProfileZoneFunc(&enter);
    btSetCustomLeaveProfileZoneFunc(&leave);
    run();
    btSetCustomLeaveProfileZoneFunc(leaveBefore);
    btSetCustomEnterProfileZoneFunc(enterBefore);
    current_ = nullptr;
  }
  double ms(const std::string& zone) const {
    const auto it = totals_.find(zone);
    return it == totals_.end() ? 0 : it->second;
  }

 private:
  static void enter(const char* name) {
    if (std::this_thread::get_id() != current_->owner_) return;
    current_->open_.emplace_back(name, wallMs());
  }
  static void leave() {
    WallZones& z = *current_;
    if (std::this_thread::get_id() != z.owner_ || z.open_.empty()) return;
    const auto [name, start] = z.open_.back();
    z.open_.pop_back();
    z.totals_[name] += wallMs() - start;
  }
  static inline WallZones* current_ = nullptr;
  std::thread::id owner_;
  std::vector<std::pair<std::string, double>> open_;
  std::map<std::string, double> totals_;
};

// First of every phase: the fixed step's behaviour (the components' fixed updates, the unit grids
// and levels of detail) runs from beforeFixedUpdate to fixedStep, the frame's updates (the
// animators) from input to afterUpdate.
struct PhaseClock : Subsystem {
  double start = 0, behaviourMs = 0, updatesMs = 0;
  int order() const override { return -1'000'000; }
  void beforeFixedUpdate() override { start = wallMs(); }
  void fixedStep() override { behaviourMs += wallMs() - start; }
  void input() override { start = wallMs(); }
  void afterUpdate() override { updatesMs += wallMs() - start; }
};

constexpr float kFrame = 1.0f / 60.0f;

// The bits of every body's world pose, folded: the same battle on any number of threads gives
// the same figure.
double poseChecksum(const World& world) {
  uint64_t hash = 1469598103934665603ull;
  auto fold = [&](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    hash = (hash ^ bits) * 1099511628211ull;
  };
  for (const Rigidbody* body : world.findObjectsOfType<Rigidbody>()) {
    const Vec3 p = body->transform().position();
    const Quat q = body->transform().rotation();
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) fold(f);
  }
  return double(hash >> 12);  // a counter is a double: keep what it holds exactly
}

void BM_DriveSkirmish(benchmark::State& state) {
  const int perSide = int(state.range(0));
  const double seconds = double(state.range(1));
  const int threads = int(state.range(2));
  Engine& engine = Engine::running();
  WallZones zones;
  PhaseClock phases;
  double frameMs = 0;
  int64_t steps = 0;
  double checksum = 0;
  for (auto _ : state) {
    Application::setHeadless(true);
    Resources::setContentRoot(Resources::defaultContentRoot());
    Resources::clearCache();
    engine.reset();
    engine.setting<WorkerPool>().setThreads(threads);
    Time::setTimeScale(1);
    Random::seed(1);
    engine.addSubsystem(&phases);
    engine.loadSceneNow("Skirmish");
    Skirmish* skirmish = Skirmish::instance.get();
    if (!skirmish) break;
    skirmish->knightCount = skirmish->enemyCount = perSide;
    while (!skirmish->released()) engine.frame(kFrame);
    phases.behaviourMs = phases.updatesMs = 0;
    const int64_t stepsBefore = engine.system<Physics>().world().stepCount();
    const double releasedAt = Time::time();
    zones.record([&] {
      const double start = wallMs();
      while (!skirmish->finished() && Time::time() - releasedAt < seconds) engine.frame(kFrame);
      frameMs = wallMs() - start;
    });
    checksum = poseChecksum(engine.world());
    steps = engine.system<Physics>().world().stepCount() - stepsBefore;
    engine.reset();
    engine.removeSubsystem(&phases);
    engine.setting<WorkerPool>().setThreads(1);
  }
  const double n = double(std::max<int64_t>(1, steps));
  state.counters["threads"] = threads;
  state.counters["checksum"] = checksum;
  state.counters["frame"] = frameMs / n;
  state.counters["targets"] = zones.ms("ragdoll targets") / n;
  state.counters["push"] = zones.ms("push poses") / n;
  state.counters["drive"] = zones.ms("listeners before") / n;
  state.counters["bullet"] = zones.ms("internalSingleStepSimulation") / n;
  state.counters["guard"] = zones.ms("listeners after") / n;
  state.counters["pull"] = zones.ms("pull poses") / n;
  state.counters["behaviour"] = phases.behaviourMs / n;
  state.counters["updates"] = phases.updatesMs / n;
}
BENCHMARK(BM_DriveSkirmish)
    ->ArgsProduct({{250, 500}, {10}, {1, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace bs
