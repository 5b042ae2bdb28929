// A battle-shaped load: N active humanoid ragdolls in two groups walk into each other and shove,
// once through the project's physics and ragdoll layers and once through raw Bullet (the same
// bodies, joints, pins and springs; bench/ragdoll_raw_baseline.cpp), in one run.
//
// Both variants get the same scripted walk; producing it is untimed in both. The walk stands in
// for the navigation agents: BattleScript::advance is where crowd agents (raw DetourCrowd in the
// baseline, the project's agents in the project variant) would move the roots instead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "platform/physics/detail/bullet_convert.h"
#include "platform/ragdoll/humanoid.h"
#include "platform/ragdoll/ragdoll.h"
#include "platform/ragdoll/detail/joint_angles.h"
#include "ragdoll_raw_baseline.h"

namespace {

using namespace bs;
using bs::physics::Pose;

constexpr int kTimedSteps = 400;  // 8 simulated seconds: the groups meet after about two
constexpr float kWalkSpeed = 1.4f;
constexpr float kMaxLead = 0.5f;  // a walker's root never runs further ahead of its pelvis

struct BattleScript {
  ragdoll::RigDesc rig = ragdoll::buildHumanoid();
  std::vector<Pose> roots;
  std::vector<float> phases;
  std::vector<float> headings;  // +1 walks toward +z, -1 toward -z

  explicit BattleScript(int n) {
    const int perSide = n / 2;
    const int columns = std::max(1, int(std::sqrt(float(perSide) * 2)));
    for (int i = 0; i < n; ++i) {
      const int side = i < perSide ? 0 : 1;
      const int k = side == 0 ? i : i - perSide;
      const float x = (k % columns - columns * 0.5f) * 1.0f + (side ? 0.5f : 0.0f);
      const float z = 3.0f + (k / columns) * 1.0f;
      Pose root;
      root.position = {x, 0, side ? z : -z};
      root.rotation = eulerToQuat({0, side ? 180.0f : 0.0f, 0});
      roots.push_back(root);
      phases.push_back(0.13f * float(i % 7));
      headings.push_back(side ? -1.0f : 1.0f);
    }
  }

  // Hook for crowd agents: today each root walks straight on, held back by its own body.
  void advance(int i, Vec3 pelvis) {
    Pose& root = roots[i];
    root.position.z += headings[i] * kWalkSpeed * physics::kFixedStep;
    const float lead = (root.position.z - pelvis.z) * headings[i];
    if (lead > kMaxLead) root.position.z = pelvis.z + headings[i] * kMaxLead;
    root.position.x += (pelvis.x - root.position.x) * 0.02f;  // drift with the shove
    phases[i] += physics::kFixedStep * kWalkSpeed / 1.4f;
  }

  std::vector<Pose> bones(int i) const { return ragdoll::walkingPose(rig, roots[i], phases[i]); }
};

// ---- the project's layers ---------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Marks the moments a world step passes it: added first and last, a pair of these brackets the
// ragdoll drive (before Bullet) and the ragdoll checks (after it).
struct StepMark : physics::StepListener {
  Clock::time_point before, after;
  void beforeStep() override { before = Clock::now(); }
  void afterStep() override { after = Clock::now(); }
};

struct ProjectBattle {
  physics::PhysicsWorld world;
  BattleScript script;
  std::vector<std::unique_ptr<ragdoll::Ragdoll>> ragdolls;
  StepMark first, last;

  explicit ProjectBattle(int n) : script(n) {
    world.addStepListener(&first);
    physics::ColliderDesc ground;
    ground.shape = physics::Shape::box({100, 1, 100});
    ground.pose.position.y = -1;
    ground.friction = 0.8f;
    world.createCollider(ground);
    for (int i = 0; i < n; ++i)
      ragdolls.push_back(std::make_unique<ragdoll::Ragdoll>(world, script.rig, script.roots[i]));
    world.addStepListener(&last);
  }
};

void projectBattle(benchmark::State& state) {
  const int n = int(state.range(0));
  ProjectBattle battle(n);
  std::vector<std::vector<Pose>> bones(n);
  double targets = 0, drive = 0, bullet = 0, checks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) {
      battle.script.advance(i, battle.ragdolls[i]->musclePose(ragdoll::kPelvis).position);
      bones[i] = battle.script.bones(i);
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) battle.ragdolls[i]->setTargets(bones[i]);
    battle.world.step();
    const Clock::time_point end = Clock::now();
    targets += seconds(start, battle.first.before);
    drive += seconds(battle.first.before, battle.last.before);
    bullet += seconds(battle.last.before, battle.first.after);
    checks += seconds(battle.first.after, end);
  }
  const double perStepMs = 1000.0 / double(state.iterations());
  state.counters["targets_ms"] = targets * perStepMs;
  state.counters["drive_ms"] = drive * perStepMs;
  state.counters["bullet_ms"] = bullet * perStepMs;
  state.counters["checks_ms"] = checks * perStepMs;
}

// ---- raw Bullet -------------------------------------------------------------------------------

std::vector<rawbench::RawMuscle> rawRig(const ragdoll::RigDesc& rig) {
  using physics::detail::toBt;
  std::vector<rawbench::RawMuscle> raw;
  for (const ragdoll::MuscleDesc& m : rig.muscles) {
    rawbench::RawMuscle r;
    r.parent = m.parent;
    r.bind = btTransform(toBt(m.bind.rotation), toBt(m.bind.position));
    r.shape = btTransform(toBt(m.shape.rotation), toBt(m.shape.position));
    r.radius = m.radius;
    r.length = m.length;
    r.mass = m.mass;
    ragdoll::detail::constraintLimits(m.limits.min, m.limits.max, r.lower, r.upper);
    r.stiffness = m.stiffness;
    raw.push_back(r);
  }
  return raw;
}

std::vector<btTransform> toTransforms(const std::vector<Pose>& poses) {
  using physics::detail::toBt;
  std::vector<btTransform> out;
  for (const Pose& p : poses) out.emplace_back(toBt(p.rotation), toBt(p.position));
  return out;
}

void rawBattle(benchmark::State& state) {
  const int n = int(state.range(0));
  BattleScript script(n);
  rawbench::RawRagdollWorld raw(rawRig(script.rig), toTransforms(script.roots));
  std::vector<std::vector<btTransform>> bones(n);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) {
      script.advance(i, physics::detail::toGlm(raw.pelvisPosition(i)));
      bones[i] = toTransforms(script.bones(i));
    }
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) raw.setTargets(i, bones[i].data());
    raw.step();
  }
}

// Where raw Bullet's step goes, phase by phase, at the same load.
struct ProfiledWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  static inline double collision = 0, solver = 0, integrate = 0, predict = 0, islands = 0;

  template <typename F>
  static void timed(double& total, F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    total += seconds(start, Clock::now());
  }
  void performDiscreteCollisionDetection() override {
    timed(collision, [&] { btDiscreteDynamicsWorld::performDiscreteCollisionDetection(); });
  }
  void solveConstraints(btContactSolverInfo& info) override {
    timed(solver, [&] { btDiscreteDynamicsWorld::solveConstraints(info); });
  }
  void integrateTransforms(btScalar dt) override {
    timed(integrate, [&] { btDiscreteDynamicsWorld::integrateTransforms(dt); });
  }
  void predictUnconstraintMotion(btScalar dt) override {
    timed(predict, [&] { btDiscreteDynamicsWorld::predictUnconstraintMotion(dt); });
  }
  void calculateSimulationIslands() override {
    timed(islands, [&] { btDiscreteDynamicsWorld::calculateSimulationIslands(); });
  }
};

void rawBattlePhases(benchmark::State& state) {
  const int n = int(state.range(0));
  BattleScript script(n);
  auto raw = rawbench::RawRagdollWorld::withWorld<ProfiledWorld>(rawRig(script.rig), toTransforms(script.roots));
  std::vector<std::vector<btTransform>> bones(n);
  ProfiledWorld::collision = ProfiledWorld::solver = ProfiledWorld::integrate = 0;
  ProfiledWorld::predict = ProfiledWorld::islands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) {
      script.advance(i, physics::detail::toGlm(raw->pelvisPosition(i)));
      bones[i] = toTransforms(script.bones(i));
    }
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) raw->setTargets(i, bones[i].data());
    raw->step();
  }
  const double perStepMs = 1000.0 / double(state.iterations());
  state.counters["collision_ms"] = ProfiledWorld::collision * perStepMs;
  state.counters["solver_ms"] = ProfiledWorld::solver * perStepMs;
  state.counters["integrate_ms"] = ProfiledWorld::integrate * perStepMs;
  state.counters["predict_ms"] = ProfiledWorld::predict * perStepMs;
  state.counters["islands_ms"] = ProfiledWorld::islands * perStepMs;
}

void battleArgs(benchmark::internal::Benchmark* b) {
  for (int n : {50, 200, 400}) b->Arg(n);
  b->Iterations(kTimedSteps)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(rawBattle)->Apply(battleArgs);
BENCHMARK(projectBattle)->Apply(battleArgs);
BENCHMARK(rawBattlePhases)->Arg(200)->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
