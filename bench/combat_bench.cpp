// Combat costs in one run: the unit's target search against a plain nearest-point loop over the
// same positions, and whole skirmishes of ragdoll swordsmen (navmesh agents, animator, active
// ragdolls, weapon triggers) with the share of each fixed step spent in the behaviour hooks
// (units and the ragdoll drive), in navigation + physics, and in trigger callbacks (weapons).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/nav/nav_ground.h"
#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"

namespace bs {
namespace {

// ---- target search --------------------------------------------------------------------------

void placeMarkers(int perSide, std::vector<Unit*>& searchers) {
  // The first half of the loop makes the Knights at z -30 to -2, the second half the Enemies at z
  // 2 to 30, so the sides do not mix. Only the Knights are handed back as searchers.
  for (int i = 0; i < perSide * 2; i++) {
    Object* o = createObject("u");
    const bool red = i < perSide;
    o->setTag(red ? "Knight" : "Enemy");
    o->transform().setPosition(Vec3(Random::range(-30.0f, 30.0f), 0, (red ? -1.0f : 1.0f) * Random::range(2.0f, 30.0f)));
    Unit& u = o->addComponent<Unit>();
    u.attackTag = red ? "Enemy" : "Knight";
    u.setEnabled(false);  // searched by hand below, never stepped
    if (red) searchers.push_back(&u);
  }
}

void BM_UnitTargetSearch(benchmark::State& state) {
  Engine::running().reset();
  Random::seed(1);
  std::vector<Unit*> searchers;
  placeMarkers(static_cast<int>(state.range(0)), searchers);
  for (auto _ : state) {
    for (Unit* u : searchers) benchmark::DoNotOptimize(u->findCurrentTarget());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(searchers.size()));
  Engine::running().reset();
}
BENCHMARK(BM_UnitTargetSearch)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// The baseline: the same positions in two flat arrays, nearest by a plain loop.
void BM_RawNearestSearch(benchmark::State& state) {
  // The seed, the ranges and the order of the draws must stay in step with placeMarkers, or the
  // two benchmarks search different positions.
  Random::seed(1);
  const int perSide = static_cast<int>(state.range(0));
  std::vector<Vec3> red, blue;
  for (int i = 0; i < perSide * 2; i++) {
    const bool isRed = i < perSide;
    const Vec3 p(Random::range(-30.0f, 30.0f), 0, (isRed ? -1.0f : 1.0f) * Random::range(2.0f, 30.0f));
    (isRed ? red : blue).push_back(p);
  }
  for (auto _ : state) {
    for (const Vec3& from : red) {
      int best = -1;
      float bestDistance = std::numeric_limits<float>::infinity();
      for (size_t j = 0; j < blue.size(); j++) {
        const float d = distance(from, blue[j]);
        // The comparison is strict, so at equal distances the first one found stays.
        if (d < bestDistance) {
          bestDistance = d;
          best = static_cast<int>(j);
        }
      }
      benchmark::DoNotOptimize(best);
    }
  }
  // Items are searches, not distances: at 200 a side one iteration counts 200 items for 40,000
  // distances.
  state.SetItemsProcessed(state.iterations() * perSide);
}
BENCHMARK(BM_RawNearestSearch)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// ---- skirmish -------------------------------------------------------------------------------

constexpr const char* kAttackClip = R"({"clip": "Swing", "length": 0.8, "loop": true,
  "channels": [{"path": "Pelvis/Chest/UpperArm.R", "property": "localRotation",
                "keys": [[0, [-100, 0, 0]], [0.4, [20, 0, 0]], [0.8, [-100, 0, 0]]]}],
  "events": [{"time": 0.4, "operation": "SlapHit_Go"}]})";
// The clip goes by its path under the content root, so "anim/Swing" must match the file that
// BM_Skirmish writes. The one bool Attacking drives both transitions, into the swing and out of
// it.
constexpr const char* kController = R"({"controller": "Fighter",
  "parameters": {"Attacking": false, "Start": true},
  "layers": [{"default": "Idle", "states": [{"name": "Idle"}, {"name": "Attack", "clip": "anim/Swing"}],
    "transitions": [{"from": "Idle", "to": "Attack", "when": [{"bool": "Attacking", "is": true}]},
                    {"from": "Attack", "to": "Idle", "when": [{"bool": "Attacking", "is": false}]}]}]})";
// The ragdoll is a sibling of the unit and names it as its target. SwordsmanBlue refers to the
// child by the same name, so a rename has to be made in both.
constexpr const char* kSwordsman = R"({"children": [
    {"name": "Unit", "tag": "Knight", "components": [
       {"type": "Unit", "lives": 60, "damage": 8, "attackTag": "Enemy"},
       {"type": "NavMeshAgent", "speed": 3, "stoppingDistance": 1.3, "radius": 0.4},
       {"type": "Animator", "controller": "anim/Fighter"}, {"type": "OnSlapHit"}],
     "children": [
       {"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]},
       {"name": "Weapon", "position": [0.3, 1.2, 0.8], "components": [
          {"type": "SphereCollider", "isTrigger": true, "radius": 0.45}, {"type": "Ozo_TriggerPusher_Melee"}]}]},
    {"name": "Ragdoll", "components": [
       {"type": "RagdollController", "target": "Unit", "skeleton": {"height": 1.8, "mass": 70}}]}]})";

void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything loads it.
  std::ofstream(file) << text;
}

// Brackets the phases of each fixed step: it runs last before the behaviour hooks, first after
// them, first after the world step and last after the trigger callbacks.
class PhaseClock : public Subsystem {
 public:
  using Clock = std::chrono::steady_clock;
  // The first clock fills behaviour and world, the last one triggers; the sums a clock does not
  // fill stay 0.
  double behaviour = 0, world = 0, triggers = 0;  // seconds
  int steps = 0;
  bool last_ = false;
  explicit PhaseClock(bool last) : last_(last) {}
  int order() const override { return last_ ? 1'000'000 : -1'000'000; }
  // One time point for both clocks, owned by the benchmark. It must be set before the first step,
  // as mark and lap write through it.
  Clock::time_point* shared = nullptr;
  // Only the last clock marks, so what other subsystems do in this hook before it is not counted
  // as behaviour.
  void beforeFixedUpdate() override {
    if (last_) mark();
  }
  void fixedStep() override {
    if (!last_) behaviour += lap();
  }
  // The first clock closes the world phase, the last one the trigger phase. With the mark at 0 ms
  // and laps at 2, 7 and 8 ms, a step adds 2 ms to behaviour, 5 to world and 1 to triggers.
  void afterFixedStep() override {
    if (!last_) {
      world += lap();
    } else {
      triggers += lap();
      steps++;
    }
  }
  void mark() { *shared = Clock::now(); }
  // Returns the seconds since the shared point and moves the point to the same reading, so the
  // phases join without gap or overlap.
  double lap() {
    const auto now = Clock::now();
    const double s = std::chrono::duration<double>(now - *shared).count();
    *shared = now;
    return s;
  }
};

void BM_Skirmish(benchmark::State& state) {
  const int perSide = static_cast<int>(state.range(0));
  const auto content = std::filesystem::temp_directory_path() / "battlesim-combat-bench";
  writeFile(content / "anim/Swing.json", kAttackClip);
  writeFile(content / "anim/Fighter.json", kController);
  writeFile(content / "Units/Swordsman.json", kSwordsman);
  // Blue builds on the red swordsman and states only its tag and attackTag, so a change to
  // kSwordsman's figures reaches both sides.
  writeFile(content / "Units/SwordsmanBlue.json", R"({"base": "Units/Swordsman", "children": [{"name": "Unit",
      "tag": "Enemy", "components": [{"type": "Unit", "attackTag": "Knight"}]}]})");
  Resources::setContentRoot(content);
  // Templates cached under another content root could otherwise answer to the same names.
  Resources::clearCache();

  PhaseClock::Clock::time_point shared;
  PhaseClock first(false), last(true);
  first.shared = last.shared = &shared;
  Engine::running().addSubsystem(&first);
  Engine::running().addSubsystem(&last);
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine::running().reset();
    Random::seed(7);
    Object* ground = createObject("Ground");
    ground->addComponent<MeshCollider>();
    auto& field = ground->addComponent<NavGround>();
    field.shape = NavGround::Shape::plane;
    field.size = Vec3(10, 0, 10);
    ground->transform().setLocalScale(Vec3(6, 1, 6));
    Navigation::rebuild();
    auto& manager = createObject("GameManager")->addComponent<GameManager>();
    manager.isBattleStart = true;
    // Twice the square root gives a wide, shallow block: 25 a side stand in 10 columns and 3 rows,
    // 200 in 28 columns and 8 rows.
    const int columns = std::max(1, static_cast<int>(std::sqrt(static_cast<float>(perSide)) * 2));
    auto red = Resources::load<Template>("Units/Swordsman");
    auto blue = Resources::load<Template>("Units/SwordsmanBlue");
    for (int i = 0; i < perSide; i++) {
      const float x = (i % columns - columns * 0.5f) * 1.6f;
      // The front rows stand at z -4 and 4, so the lines start 8 apart, and further rows go
      // outwards by 1.6.
      const float z = 4.0f + (i / columns) * 1.6f;
      red->instantiate(Vec3(x, 0, -z), Quat(1, 0, 0, 0));
      blue->instantiate(Vec3(x, 0, z), eulerToQuat(Vec3(0, 180, 0)));
    }
    first.behaviour = first.world = last.triggers = 0;
    last.steps = 0;
    const double start = Time::time();
    state.ResumeTiming();
    const auto wallStart = PhaseClock::Clock::now();
    // Ten simulated seconds: the lines meet and most of the fighting happens.
    Engine::running().advance(10.0);
    wall += std::chrono::duration<double>(PhaseClock::Clock::now() - wallStart).count();
    simulated += Time::time() - start;
  }
  // This is time inside the fixed steps only, so the three shares add up to 1. What the frames
  // cost besides lowers fixed_share_of_frame.
  const double total = first.behaviour + first.world + last.triggers;
  // Above 1 the battle runs faster than real time: ten simulated seconds in four real ones make
  // 2.5.
  state.counters["sim_s_per_wall_s"] = simulated / wall;
  state.counters["behaviour_share"] = first.behaviour / total;
  state.counters["nav_physics_share"] = first.world / total;
  state.counters["trigger_share"] = last.triggers / total;
  state.counters["fixed_share_of_frame"] = total / wall;
  // Both clocks are locals, so the engine must let go of them before the function returns.
  Engine::running().removeSubsystem(&first);
  Engine::running().removeSubsystem(&last);
  Engine::running().reset();
  Navigation::rebuild();
  std::filesystem::remove_all(content);
}
// One iteration is a whole battle. It also keeps the sums comparable, as the phase times restart
// with each iteration while wall adds up.
BENCHMARK(BM_Skirmish)->Arg(25)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace bs
