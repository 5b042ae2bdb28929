// A battle-shaped load: N active humanoid ragdolls walked by crowd agents in two groups that meet
// and collide. Once through the project's layers — objects with NavMeshAgent and
// RagdollController components, a ground BoxCollider, stepped by the engine's fixed step — and
// once through raw DetourCrowd and raw Bullet (the same mesh, agents, bodies, joints, pins and
// springs; bench/ragdoll_raw_baseline.cpp) with no project code in the step. The two step in
// lockstep inside one run, taking turns at going first, so that the machine's drift falls on
// both alike. Figures: ms per 0.02 s step, the ratio project/raw, and the real-time factor.
//
// Every agent chases its opposite number (destination = that agent's position, every step), so
// the groups walk into each other and stay in a scrum. Bones hold the standing pose on the agent.
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <functional>

#include "platform/core/engine.h"
#include "platform/core/world.h"
#include "platform/nav/nav.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/detail/joint_angles.h"
#include "platform/ragdoll/humanoid.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "raw_rig.h"

namespace bs {
namespace {

// Thread CPU time: other programs sharing the machine then cannot inflate a step (wall clocks on
// these machines vary by 2× under load); "one core" is what the goal asks for anyway.
struct Clock {
  using time_point = std::chrono::nanoseconds;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::nanoseconds(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec);
  }
};
using physics::Pose;
using physics::detail::toBt;

constexpr int kSteps = 300;  // 6 s: the groups meet after about two
constexpr float kStep = 0.02f;
constexpr float kSpeed = 1.4f, kAcceleration = 4.0f, kRadius = 0.3f, kAngularSpeed = 360.0f;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Where each humanoid starts: two blocks facing each other across a 6 m gap.
Pose startOf(int i, int n) {
  const int perSide = n / 2;
  const int side = i < perSide ? 0 : 1;
  const int k = side == 0 ? i : i - perSide;
  const int columns = std::max(1, int(std::sqrt(float(perSide) * 2)));
  const float x = float(k % columns - columns / 2) * 1.0f + (side ? 0.5f : 0.0f);
  const float z = 3.0f + float(k / columns) * 1.0f;
  return {Vec3(x, 0, side ? z : -z), eulerToQuat({0, side ? 180.0f : 0.0f, 0})};
}
int opposite(int i, int n) { return (i + n / 2) % n; }

ragdoll::RigDesc battleRig() { return ragdoll::buildHumanoid(ragdoll::HumanoidDesc{1.8f, 70.0f, 1.0f, 1.0f}); }

NavGeometry groundGeometry() {
  NavGeometry g;
  g.addBox({0, -1, 0}, {100, 1, 100});
  return g;
}

// ---- raw DetourCrowd + raw Bullet -------------------------------------------------------------

// Where raw Bullet's step goes, phase by phase, in the same battle at 200 ragdolls.
struct ProfiledWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  static inline double collision = 0, solver = 0, integrate = 0, predict = 0, islands = 0;
  template <typename F>
  static void timed(double& total, F&& f) {
    const Clock::time_point start = Clock::now();
    f();
    total += msSince(start);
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

struct RawBattle {
  int n;
  std::unique_ptr<NavMesh> mesh = NavMesh::build(groundGeometry());
  dtCrowd* crowd = dtAllocCrowd();
  std::vector<btTransform> standing;  // bone in root space
  std::vector<float> yaw;             // radians
  std::unique_ptr<rawbench::RawRagdollWorld> ragdolls;
  std::vector<btTransform> bones;

  template <class World = btDiscreteDynamicsWorld>
  explicit RawBattle(int count, World* = nullptr) : n(count) {
    const ragdoll::RigDesc rig = battleRig();
    for (const Pose& p : ragdoll::standingPose(rig, Pose{})) standing.emplace_back(toBt(p.rotation), toBt(p.position));
    crowd->init(n, 1.0f, mesh->detourMesh());
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(2, &avoid);
    dtCrowdAgentParams params{};
    params.radius = kRadius;
    params.height = 2.0f;
    params.maxAcceleration = kAcceleration;
    params.maxSpeed = kSpeed;
    params.collisionQueryRange = kRadius * 12.0f;
    params.pathOptimizationRange = kRadius * 30.0f;
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_OBSTACLE_AVOIDANCE;
    params.obstacleAvoidanceType = 2;
    std::vector<btTransform> placements;
    for (int i = 0; i < n; ++i) {
      const Pose start = startOf(i, n);
      const float extents[3] = {2, 4, 2};
      float onMesh[3];
      dtPolyRef ref = 0;
      mesh->detourQuery()->findNearestPoly(&start.position.x, extents, crowd->getFilter(0), &ref, onMesh);
      crowd->addAgent(onMesh, &params);
      yaw.push_back(i < n / 2 ? 0.0f : float(M_PI));
      placements.emplace_back(toBt(start.rotation), toBt(start.position));
    }
    ragdolls = rawbench::RawRagdollWorld::withWorld<World>(rawbench::rawRig(rig), placements);
    bones.resize(standing.size());
  }
  ~RawBattle() { dtFreeCrowd(crowd); }

  void step() {
    const Clock::time_point start = Clock::now();
    const float extents[3] = {2, 4, 2};  // the same search box NavCrowd uses
    for (int i = 0; i < n; ++i) {
      const dtCrowdAgent* target = crowd->getAgent(opposite(i, n));
      float onMesh[3];
      dtPolyRef ref = 0;
      mesh->detourQuery()->findNearestPoly(target->npos, extents, crowd->getFilter(0), &ref, onMesh);
      crowd->requestMoveTarget(i, ref, onMesh);
    }
    crowd->update(kStep, nullptr);
    const Clock::time_point bodies = Clock::now();
    for (int i = 0; i < n; ++i) {
      const dtCrowdAgent* agent = crowd->getAgent(i);
      const float vx = agent->vel[0], vz = agent->vel[2];
      if (vx * vx + vz * vz > 1e-4f) {
        float delta = std::remainder(std::atan2(vx, vz) - yaw[i], 2.0f * float(M_PI));
        const float maxTurn = kAngularSpeed * kDegToRad * kStep;
        yaw[i] += std::clamp(delta, -maxTurn, maxTurn);
      }
      const btTransform root(btQuaternion(btVector3(0, 1, 0), yaw[i]), btVector3(agent->npos[0], agent->npos[1], agent->npos[2]));
      for (size_t b = 0; b < standing.size(); ++b) bones[b] = root * standing[b];
      ragdolls->setTargets(i, bones.data());
    }
    const Clock::time_point physics = Clock::now();
    ragdolls->step();
    crowdMs += std::chrono::duration<double, std::milli>(bodies - start).count();
    targetsMs += std::chrono::duration<double, std::milli>(physics - bodies).count();
    physicsMs += msSince(physics);
  }
  double crowdMs = 0, targetsMs = 0, physicsMs = 0;
};

// ---- the project's layers ---------------------------------------------------------------------

// Marks the moments a phase of the fixed step passes it (a subsystem at a chosen order).
struct PhaseMark : Subsystem {
  int at;
  Clock::time_point when;
  explicit PhaseMark(int order) : at(order) {}
  int order() const override { return at; }
  void fixedStep() override { when = Clock::now(); }
};

// Brackets the ragdoll drive (before Bullet's step) and the checks (after it) inside the world's step.
struct StepMark : physics::StepListener {
  Clock::time_point before, after;
  void beforeStep() override { before = Clock::now(); }
  void afterStep() override { after = Clock::now(); }
};

struct ProjectBattle {
  int n;
  std::vector<NavMeshAgent*> agents;
  PhaseMark beforeNav{-20}, afterNav{0}, afterTargets{8};
  StepMark first, last;
  double behaviour = 0, nav = 0, targets = 0, drive = 0, bullet = 0, checks = 0, sync = 0;

  explicit ProjectBattle(int count) : n(count) {
    Engine::running().reset();
    Object* ground = createObject("Ground");
    ground->transform().setPosition({0, -1, 0});
    auto& box = ground->addComponent<BoxCollider>();
    box.setSize({200, 2, 200});
    box.setFriction(0.8f);
    Navigation::rebuild();
    Engine::running().system<Physics>().world().addStepListener(&first);
    for (int i = 0; i < n; ++i) {
      const Pose start = startOf(i, n);
      Object* root = createObject("Humanoid");
      root->transform().setPositionAndRotation(start.position, start.rotation);
      Object* unit = createObject("Unit", &root->transform());
      auto& agent = unit->addComponent<NavMeshAgent>();
      agent.setSpeed(kSpeed);
      agent.setAcceleration(kAcceleration);
      agent.setAngularSpeed(kAngularSpeed);
      agents.push_back(&agent);
      Object* body = createObject("Ragdoll", &root->transform());
      body->setActive(false);  // the target is set before the controller wakes
      body->addComponent<RagdollController>().setTarget(unit);
      body->setActive(true);
    }
    Engine::running().system<Physics>().world().addStepListener(&last);
    for (PhaseMark* mark : {&beforeNav, &afterNav, &afterTargets}) Engine::running().addSubsystem(mark);
  }
  ~ProjectBattle() {
    for (PhaseMark* mark : {&beforeNav, &afterNav, &afterTargets}) Engine::running().removeSubsystem(mark);
    Engine::running().system<Physics>().world().removeStepListener(&first);
    Engine::running().system<Physics>().world().removeStepListener(&last);
    Engine::running().reset();
  }

  void step() {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) agents[size_t(i)]->setDestination(agents[size_t(opposite(i, n))]->transform().position());
    Engine::running().runFixedStep();
    const Clock::time_point end = Clock::now();
    auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    behaviour += ms(start, beforeNav.when);
    nav += ms(beforeNav.when, afterNav.when);
    targets += ms(afterNav.when, afterTargets.when);
    sync += ms(afterTargets.when, first.before) + ms(last.after, end);
    drive += ms(first.before, last.before);
    bullet += ms(last.before, first.after);
    checks += ms(first.after, last.after);
  }
};

void ragdollBattle(benchmark::State& state) {
  const int n = int(state.range(0));
  double rawMs = 0, projectMs = 0, rawCrowdMs = 0, rawTargetsMs = 0, rawPhysicsMs = 0;
  ProjectBattle* breakdown = nullptr;
  std::unique_ptr<ProjectBattle> project;
  for (auto _ : state) {
    RawBattle raw(n);
    project = std::make_unique<ProjectBattle>(n);
    const std::function<void()> steps[2] = {
        [&] { const auto t = Clock::now(); raw.step(); rawMs += msSince(t); },
        [&] { const auto t = Clock::now(); project->step(); projectMs += msSince(t); },
    };
    for (int s = 0; s < kSteps; ++s)
      for (int k = 0; k < 2; ++k) steps[(s + k) % 2]();
    breakdown = project.get();
    rawCrowdMs += raw.crowdMs;
    rawTargetsMs += raw.targetsMs;
    rawPhysicsMs += raw.physicsMs;
  }
  const double count = double(kSteps) * double(state.iterations());
  state.counters["r_crowd_ms"] = rawCrowdMs / count;
  state.counters["r_targets_ms"] = rawTargetsMs / count;
  state.counters["r_physics_ms"] = rawPhysicsMs / count;
  state.counters["raw_ms"] = rawMs / count;
  state.counters["project_ms"] = projectMs / count;
  state.counters["ratio"] = projectMs / rawMs;
  state.counters["realtime_x"] = 20.0 / (projectMs / count);
  state.counters["raw_realtime_x"] = 20.0 / (rawMs / count);
  if (breakdown) {
    const double per = double(state.iterations()) * kSteps;
    state.counters["p_nav_ms"] = breakdown->nav / per;
    state.counters["p_behaviour_ms"] = breakdown->behaviour / per;
    state.counters["p_targets_ms"] = breakdown->targets / per;
    state.counters["p_drive_ms"] = breakdown->drive / per;
    state.counters["p_bullet_ms"] = breakdown->bullet / per;
    state.counters["p_checks_ms"] = breakdown->checks / per;
    state.counters["p_sync_ms"] = breakdown->sync / per;
  }
  project.reset();
}
BENCHMARK(ragdollBattle)->Arg(50)->Arg(200)->Arg(400)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void rawBulletPhases(benchmark::State& state) {
  const int n = int(state.range(0));
  ProfiledWorld::collision = ProfiledWorld::solver = ProfiledWorld::integrate = ProfiledWorld::predict = ProfiledWorld::islands = 0;
  double total = 0;
  for (auto _ : state) {
    RawBattle raw(n, static_cast<ProfiledWorld*>(nullptr));
    for (int s = 0; s < kSteps; ++s) raw.step();
    total += raw.physicsMs;
  }
  const double steps = double(kSteps) * double(state.iterations());
  state.counters["step_ms"] = total / steps;
  state.counters["collision_ms"] = ProfiledWorld::collision / steps;
  state.counters["solver_ms"] = ProfiledWorld::solver / steps;
  state.counters["integrate_ms"] = ProfiledWorld::integrate / steps;
  state.counters["predict_ms"] = ProfiledWorld::predict / steps;
  state.counters["islands_ms"] = ProfiledWorld::islands / steps;
}
BENCHMARK(rawBulletPhases)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bs
