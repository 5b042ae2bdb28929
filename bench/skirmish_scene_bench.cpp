// Whole battles in the real Skirmish scene: both sides of the mixed formation (every kind of the
// Knights and Enemies folders), loaded, placed and released as the game does it, run headless
// with the normal 60 Hz frame and the 50 Hz fixed step. Each fixed step and frame is split into
// phases (behaviour, crowd, physics, triggers, animation and frame updates, render preparation,
// other) at the start of the battle (its first two seconds) and at the end (its last two seconds
// or those before the time limit).
//
// The baseline, in the same run and taking turns step by step: raw Bullet driving as many active
// humanoid ragdolls as the battle has units, each following its unit's position and facing in
// the standing pose, alive and active from the first step to the last (bench/ragdoll_raw_baseline).
// Figures: real-time factor (game seconds per CPU second of this thread), ms per step by phase,
// game/raw, the peak resident memory per unit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "combat/GameManager.h"
#include "combat/RagdollLod.h"
#include "combat/Skirmish.h"
#include "combat/Unit.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/detail/joint_angles.h"
#include "platform/ragdoll/humanoid.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "bullet_zones.h"
#include "raw_rig.h"

namespace bs {
namespace {

using physics::detail::toBt;

// A battle is timed by its thread's CPU time, so that the load of a shared machine does not
// inflate a step, unless it is spread over threads (the other threads' work is not the main
// thread's) or compared with one that is: then by the wall clock, the raw baseline too.
clockid_t gBattleClock = CLOCK_THREAD_CPUTIME_ID;

double cpuMs() {
  timespec t{};
  clock_gettime(gBattleClock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Resident memory of the process now, in MB.
double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

constexpr float kFrame = 1.0f / 60.0f;
constexpr double kWindowSeconds = 2.0;  // the start and the end figures cover this much game time

enum Phase { behaviour, crowd, physicsStep, triggers, animation, renderPrep, other, phaseCount };
constexpr const char* kPhaseNames[phaseCount] = {"behaviour", "crowd", "physics", "triggers", "anim", "render", "other"};

struct PhaseTotals {
  double ms[phaseCount] = {};
  double frameMs = 0;
  int steps = 0;
  void add(const PhaseTotals& o) {
    for (int p = 0; p < phaseCount; p++) ms[p] += o.ms[p];
    frameMs += o.frameMs;
    steps += o.steps;
  }
};

// Marks phase boundaries of the loop: `order` places it among the subsystems of each phase.
struct Mark : Subsystem {
  int at;
  double when = 0;
  explicit Mark(int order) : at(order) {}
  int order() const override { return at; }
  void beforeFixedUpdate() override { when = cpuMs(); }
  void fixedStep() override { when = cpuMs(); }
  void afterFixedStep() override { when = cpuMs(); }
  void input() override { when = cpuMs(); }
  void afterUpdate() override { when = cpuMs(); }
  void render() override { when = cpuMs(); }
};

// Each fixed step: behaviour from the first beforeFixedUpdate to the first fixedStep, crowd to
// the mark after navigation (order -10), physics (ragdoll drive, Bullet, pose sync) to the last
// fixedStep, triggers over afterFixedStep. Each frame: input and updates (the animators) to the
// first afterUpdate, render preparation over the render phase.
struct PhaseClock : Subsystem {
  Mark* afterNav;
  PhaseTotals* frame;
  double* t0;
  bool last;
  PhaseClock(bool isLast, Mark* nav, PhaseTotals* totals, double* lap) : afterNav(nav), frame(totals), t0(lap), last(isLast) {}
  int order() const override { return last ? 1'000'000 : -1'000'000; }
  void beforeFixedUpdate() override {
    if (!last) *t0 = cpuMs();
  }
  void fixedStep() override {
    const double now = cpuMs();
    if (!last) {
      frame->ms[behaviour] += now - *t0;
    } else {
      frame->ms[crowd] += afterNav->when - *t0;
      frame->ms[physicsStep] += now - afterNav->when;
    }
    *t0 = now;
  }
  void afterFixedStep() override {
    if (last) {
      frame->ms[triggers] += cpuMs() - *t0;
      frame->steps++;
    }
  }
  void input() override {
    if (!last) *t0 = cpuMs();
  }
  void afterUpdate() override {
    if (!last) frame->ms[animation] += cpuMs() - *t0;
  }
  void render() override {
    if (!last) {
      *t0 = cpuMs();
    } else {
      frame->ms[renderPrep] += cpuMs() - *t0;
    }
  }
};

ragdoll::RigDesc battleRig() { return ragdoll::buildHumanoid(ragdoll::HumanoidDesc{1.8f, 70.0f, 1.0f, 1.0f}); }

// One raw ragdoll per placed unit, standing on its unit object's pose every step.
struct RawFollowers {
  std::vector<Ref<Object>> units;
  std::vector<btTransform> standing, bones, lastRoot;
  std::unique_ptr<rawbench::RawRagdollWorld> world;
  double ms = 0;

  explicit RawFollowers(const Skirmish& skirmish) {
    const ragdoll::RigDesc rig = battleRig();
    for (const physics::Pose& p : ragdoll::standingPose(rig, physics::Pose{}))
      standing.emplace_back(toBt(p.rotation), toBt(p.position));
    std::vector<btTransform> placements;
    for (bool side : {true, false}) {
      for (const Ref<Object>& root : skirmish.placed(side)) {
        Object* unit = root ? GameManager::Ozo_FindChild_Unit_Puppet(root.get()) : nullptr;
        if (!unit) continue;
        units.emplace_back(*unit);
        placements.push_back(rootOf(*unit));
      }
    }
    lastRoot = placements;
    world = std::make_unique<rawbench::RawRagdollWorld>(rawbench::rawRig(rig), placements);
    bones.resize(standing.size());
  }
  static btTransform rootOf(const Object& unit) {
    const Transform& t = unit.transform();
    return btTransform(toBt(t.rotation()), toBt(t.position()));
  }
  void step() {
    const double start = cpuMs();
    for (size_t i = 0; i < units.size(); i++) {
      // A unit destroyed by its death (the kinds replaced by a body) leaves its ragdoll where it was.
      if (const Object* unit = units[i].get()) lastRoot[i] = rootOf(*unit);
      for (size_t b = 0; b < standing.size(); b++) bones[b] = lastRoot[i] * standing[b];
      world->setTargets(int(i), bones.data());
    }
    world->step();
    ms += cpuMs() - start;
  }
};

// How well the solver holds the fighting ragdolls, sampled every few frames over every living,
// unrested ragdoll: the worst joint separation of each (what fewer iterations give up first) and
// its pose error while fully pinned (no hit loosening it, so the error is the solver's, not a
// blow's).
struct SolverSamples {
  std::vector<float> separation, poseError;
  void take() {
    for (RagdollController* c : Engine::running().world().findObjectsOfType<RagdollController>()) {
      const ragdoll::Ragdoll* rig = c->rig();
      if (!rig || c->isDead() || c->isResting() || rig->isFrozen()) continue;
      separation.push_back(rig->jointSeparation());
      bool pinned = c->pinWeight() >= 1;
      for (int m = 0; pinned && m < rig->muscleCount(); m++) pinned = rig->musclePin(m) >= 1;
      if (pinned) poseError.push_back(rig->poseError());
    }
  }
  static double mean(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
  }
  static double quantile(std::vector<float> v, double q) {
    if (v.empty()) return 0;
    const size_t at = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(at), v.end());
    return v[at];
  }
  double shareOver(float limit) const {
    size_t over = 0;
    for (float x : separation) over += x > limit;
    return separation.empty() ? 0 : double(over) / double(separation.size());
  }
};

// Levels of detail as the battle sees them, sampled every few frames over the living units of
// both sides: how many rest, and how many rest although an opponent is well within their reach
// plus the waking margin (a unit stuck at rest; never, when the switch works).
struct LodSamples {
  long unitSamples = 0, resting = 0, stuck = 0;
  long lateUnitSamples = 0, lateResting = 0;  // the same over the battle's last ten seconds
  std::vector<std::pair<double, bool>> restingAt;  // per sample and unit: game time, resting
  void take(double battleSeconds) {
    for (const char* side : {"Knight", "Enemy"}) {
      for (Object* o : Engine::running().world().findObjectsWithTag(side)) {
        const Unit* unit = o->getComponent<Unit>();
        const RagdollController* puppet = unit ? unit->puppet.get() : nullptr;
        if (!puppet || unit->dead || !unit->isBattleStart) continue;
        unitSamples++;
        restingAt.emplace_back(battleSeconds, puppet->isResting());
        if (!puppet->isResting()) continue;
        resting++;
        const Vec3 here = o->transform().position();
        // Samples fall between fixed steps: an opponent may have come up to a step's walk
        // (well under kStepSlack) inside the margin since the unit's last decision.
        constexpr float kStepSlack = 0.5f;
        const float reach = unit->defaultStoppingDistance + RagdollLod::kWakeMargin - kStepSlack;
        for (Object* opponent : Engine::running().world().findObjectsWithTag(unit->attackTag)) {
          if (distance(here, opponent->transform().position()) > reach) continue;
          stuck++;
          break;
        }
      }
    }
  }
  void finish(double battleSeconds) {
    constexpr double kLateSeconds = 10;
    for (const auto& [t, rests] : restingAt) {
      if (t < battleSeconds - kLateSeconds) continue;
      lateUnitSamples++;
      lateResting += rests;
    }
  }
};

struct BattleOptions {
  int perSide = 25;
  double limitSeconds = 60;
  uint64_t seed = 1;
  int solverIterations = 0;  // 0: the world's own
  bool levelsOfDetail = true;
  bool raw = true;           // the raw Bullet baseline beside the battle
  int threads = 1;           // the engine's worker pool (the raw baseline runs on one)
  bool wallClock = false;    // timed by the wall clock even on one thread
  SolverSamples* samples = nullptr;
  LodSamples* lodSamples = nullptr;
  bench::BulletZones* zones = nullptr;  // recorded from the release on
};

struct BattleFigures {
  PhaseTotals start, end, all;
  std::string winner;
  double gameSeconds = 0;
  double rawMs = 0;
  int rawSteps = 0;
  double peakMbPerUnit = 0;
  int units = 0;
  bool finished = false;
};

constexpr int kSampleEveryFrames = 6;

BattleFigures playSkirmish(const BattleOptions& options) {
  const int perSide = options.perSide;
  const double limitSeconds = options.limitSeconds;
  BattleFigures out;
  Engine& engine = Engine::running();
  engine.setting<WorkerPool>().setThreads(options.threads);
  gBattleClock = options.wallClock || options.threads > 1 ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
  Application::setHeadless(true);
  Resources::setContentRoot(Resources::defaultContentRoot());
  Resources::clearCache();
  engine.reset();
  Time::setTimeScale(1);
  Random::seed(options.seed);
  const double baseMb = residentMb();

  Mark afterNav(-5);
  PhaseTotals frame;
  double lap = 0;
  PhaseClock first(false, &afterNav, &frame, &lap), last(true, &afterNav, &frame, &lap);
  for (Subsystem* s : std::initializer_list<Subsystem*>{&first, &afterNav, &last}) engine.addSubsystem(s);

  engine.loadSceneNow("Skirmish");
  Skirmish* skirmish = Skirmish::instance.get();
  if (!skirmish) return out;
  skirmish->knightCount = skirmish->enemyCount = perSide;
  if (options.solverIterations > 0) Engine::running().system<Physics>().world().bullet().getSolverInfo().m_numIterations = options.solverIterations;
  if (GameManager* manager = GameManager::instance.get()) manager->setLevelsOfDetail(options.levelsOfDetail);
  while (!skirmish->released()) engine.frame(kFrame);
  std::unique_ptr<RawFollowers> raw = std::make_unique<RawFollowers>(*skirmish);
  out.units = int(raw->units.size());
  if (!options.raw) raw->units.clear();

  double peakMb = residentMb();
  if (options.zones) options.zones->install(gBattleClock);
  std::vector<PhaseTotals> frames;
  const double releasedAt = Time::time();
  while (!skirmish->finished() && Time::time() - releasedAt < limitSeconds) {
    frame = PhaseTotals{};
    const int stepsBefore = int(Engine::running().system<Physics>().world().stepCount());
    const double frameStart = cpuMs();
    engine.frame(kFrame);
    const double frameMs = cpuMs() - frameStart;
    // As many raw steps as the frame took, right after it: the machine's drift falls on both.
    const int steps = int(Engine::running().system<Physics>().world().stepCount()) - stepsBefore;
    if (options.raw) {
      for (int s = 0; s < steps; s++, out.rawSteps++) raw->step();
    }
    PhaseTotals f = frame;
    f.frameMs = frameMs;
    double named = 0;
    for (int p = 0; p < other; p++) named += f.ms[p];
    f.ms[other] = frameMs - named;
    frames.push_back(f);
    if (frames.size() % 30 == 0) peakMb = std::max(peakMb, residentMb());
    if (options.samples && frames.size() % kSampleEveryFrames == 0) options.samples->take();
    if (options.lodSamples && frames.size() % kSampleEveryFrames == 0) options.lodSamples->take(Time::time() - releasedAt);
  }
  if (options.zones) options.zones->uninstall();
  out.finished = skirmish->finished();
  out.winner = skirmish->winner();
  out.gameSeconds = Time::time() - releasedAt;
  if (options.lodSamples) options.lodSamples->finish(out.gameSeconds);
  peakMb = std::max(peakMb, residentMb());
  out.peakMbPerUnit = (peakMb - baseMb) / std::max(1, out.units);
  out.rawMs = raw->ms;

  const size_t window = size_t(kWindowSeconds / kFrame);
  for (size_t i = 0; i < frames.size(); i++) {
    out.all.add(frames[i]);
    if (i < window) out.start.add(frames[i]);
    if (i + window >= frames.size()) out.end.add(frames[i]);
  }
  raw.reset();
  engine.reset();
  for (Subsystem* s : std::initializer_list<Subsystem*>{&first, &afterNav, &last}) engine.removeSubsystem(s);
  engine.setting<WorkerPool>().setThreads(1);
  gBattleClock = CLOCK_THREAD_CPUTIME_ID;
  return out;
}

void perStep(benchmark::State& state, const std::string& prefix, const PhaseTotals& t) {
  const double steps = std::max(1, t.steps);
  for (int p = 0; p < phaseCount; p++) state.counters[prefix + kPhaseNames[p]] = t.ms[p] / steps;
  state.counters[prefix + "ms"] = t.frameMs / steps;
}

void BM_SkirmishScene(benchmark::State& state) {
  const int perSide = int(state.range(0));
  const double limit = double(state.range(1));
  const int threads = int(state.range(2));
  BattleFigures f;
  for (auto _ : state) f = playSkirmish({.perSide = perSide, .limitSeconds = limit, .threads = threads, .wallClock = true});
  const double steps = std::max(1, f.all.steps);
  state.counters["threads"] = threads;
  state.counters["units"] = f.units;
  state.counters["game_s"] = f.gameSeconds;
  state.counters["finished"] = f.finished ? 1 : 0;
  state.counters["realtime_x"] = f.gameSeconds * 1000.0 / f.all.frameMs;
  state.counters["game_ms"] = f.all.frameMs / steps;
  state.counters["raw_ms"] = f.rawMs / std::max(1, f.rawSteps);
  state.counters["game_raw"] = f.all.frameMs / f.rawMs;
  state.counters["peak_MB_unit"] = f.peakMbPerUnit;
  perStep(state, "s_", f.start);
  perStep(state, "e_", f.end);
}
// Arguments: units a side, game seconds at most after the release, threads. Wall-clock time on
// any team, so that one and eight threads compare; a loaded machine inflates both.
BENCHMARK(BM_SkirmishScene)
    ->Args({25, 60, 1})
    ->Args({25, 60, 8})
    ->Args({50, 60, 1})
    ->Args({50, 60, 8})
    ->Args({100, 40, 1})
    ->Args({100, 40, 8})
    ->Args({250, 20, 1})
    ->Args({250, 20, 8})
    ->Args({500, 12, 1})
    ->Args({500, 12, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The battle alone, without the raw baseline: what to run under a profiler.
void BM_SkirmishSceneAlone(benchmark::State& state) {
  BattleFigures f;
  for (auto _ : state) f = playSkirmish({.perSide = int(state.range(0)), .limitSeconds = double(state.range(1)), .raw = false});
  state.counters["realtime_x"] = f.gameSeconds * 1000.0 / f.all.frameMs;
  perStep(state, "s_", f.start);
  perStep(state, "e_", f.end);
}
BENCHMARK(BM_SkirmishSceneAlone)->Args({250, 20})->Args({500, 12})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Where the physics step goes, by Bullet's own profile zones and ours, in ms per fixed step over
// the whole battle (printed, one line per zone path). Arguments: units a side, game seconds at
// most, threads; zones are the main thread's, in wall-clock time.
void BM_SkirmishPhysicsZones(benchmark::State& state) {
  bench::BulletZones zones;
  BattleFigures f;
  const int threads = int(state.range(2));
  for (auto _ : state)
    f = playSkirmish({.perSide = int(state.range(0)), .limitSeconds = double(state.range(1)), .raw = false,
                      .threads = threads, .wallClock = true, .zones = &zones});
  const double steps = std::max(1, f.all.steps);
  std::printf("zones at %d a side on %d threads, ms per step (physics phase %.2f):\n", int(state.range(0)), threads,
              f.all.ms[physicsStep] / steps);
  for (const auto& [path, ms] : zones.totals())
    if (ms / steps >= 0.05) std::printf("  %8.2f  %s\n", ms / steps, path.c_str());
  state.counters["realtime_x"] = f.gameSeconds * 1000.0 / f.all.frameMs;
  state.counters["physics_ms"] = f.all.ms[physicsStep] / steps;
}
BENCHMARK(BM_SkirmishPhysicsZones)
    ->ArgsProduct({{250}, {20}, {1, 8}})
    ->ArgsProduct({{500}, {12}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Solver iterations against how well the ragdolls hold: arguments units a side, game seconds at
// most, iterations. The raw baseline keeps its 10 iterations: game/raw shows what the cut pays.
void BM_SkirmishSolver(benchmark::State& state) {
  SolverSamples samples;
  BattleFigures f;
  for (auto _ : state) {
    samples = SolverSamples{};
    f = playSkirmish({.perSide = int(state.range(0)), .limitSeconds = double(state.range(1)),
                      .solverIterations = int(state.range(2)), .samples = &samples});
  }
  state.counters["realtime_x"] = f.gameSeconds * 1000.0 / f.all.frameMs;
  state.counters["game_raw"] = f.all.frameMs / f.rawMs;
  state.counters["physics_ms"] = f.all.ms[physicsStep] / std::max(1, f.all.steps);
  state.counters["sep_mean_mm"] = SolverSamples::mean(samples.separation) * 1e3;
  state.counters["sep_p99_mm"] = SolverSamples::quantile(samples.separation, 0.99) * 1e3;
  state.counters["sep_over_5cm"] = samples.shareOver(0.05f);
  state.counters["pose_mean_mm"] = SolverSamples::mean(samples.poseError) * 1e3;
  state.counters["pose_p99_mm"] = SolverSamples::quantile(samples.poseError, 0.99) * 1e3;
}
BENCHMARK(BM_SkirmishSolver)
    ->ArgsProduct({{100, 250}, {15}, {10, 8, 6, 5, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Levels of detail on and off, 50 a side: the winner and the battle's length for each seed.
void BM_SkirmishLevelsOfDetail(benchmark::State& state) {
  BattleFigures f;
  LodSamples lod;
  for (auto _ : state)
    f = playSkirmish({.perSide = 50, .limitSeconds = 90, .seed = uint64_t(state.range(0)),
                      .levelsOfDetail = state.range(1) != 0, .raw = false, .lodSamples = &lod});
  const auto share = [](long part, long all) { return all > 0 ? double(part) / double(all) : 0.0; };
  state.counters["resting"] = share(lod.resting, lod.unitSamples);
  state.counters["late_resting"] = share(lod.lateResting, lod.lateUnitSamples);
  state.counters["stuck"] = double(lod.stuck);
  state.counters["game_s"] = f.gameSeconds;
  state.counters["finished"] = f.finished ? 1 : 0;
  state.counters["knights_won"] = f.winner == "Knight" ? 1 : 0;
  state.counters["realtime_x"] = f.gameSeconds * 1000.0 / f.all.frameMs;
}
BENCHMARK(BM_SkirmishLevelsOfDetail)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace bs
