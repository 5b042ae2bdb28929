// The crowd through NavCrowd, and through NavMeshAgent components stepped by the engine's fixed
// step, against raw DetourCrowd driving the same agents on the same mesh: two armies cross the
// battle map's field through each other, around the wall and rocks. The three step in lockstep
// inside one run (rotating which goes first) so that machine noise hits them alike; the figures
// are ms per 0.02 s update and the ratios to raw. The second argument is the worker threads that
// NavCrowd and the engine split the crowd's work over (raw DetourCrowd always runs on one).
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

#include "../tests/platform/nav/battle_map.h"
#include "platform/core/engine.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "platform/nav/nav.h"

namespace bs {
namespace {

constexpr float kStep = 0.02f;
constexpr int kSteps = 500;  // 10 s: the armies meet, nobody has arrived yet

const NavMesh& battleMesh() {
  static const std::unique_ptr<NavMesh> mesh = NavMesh::build(test::battleMapGeometry());
  return *mesh;
}

// Agent i's start and goal: two blocks 50 wide at 1.5 m spacing, either side of the wall in the
// middle of the field, that swap places through each other (44.5 m each way, clear of rocks).
struct March {
  Vec3 start, goal;
};
March marchOf(int i, int count) {
  const int half = count / 2;
  const bool south = i < half;
  const int k = i % half;
  const float x = float(k % 50) * 1.5f - 37.0f;
  const float row = float(k / 50) * 1.5f;
  const Vec3 start(x, 0, south ? -8.0f - row : 8.0f + row);
  return {start, start + Vec3(0, 0, south ? 44.5f : -44.5f)};
}

// --- raw DetourCrowd, set up as NavCrowd sets up its agents, with no project code ---

dtCrowdAgentParams rawParams() {
  dtCrowdAgentParams p{};
  p.radius = 0.5f;
  p.height = 2.0f;
  p.maxAcceleration = 8.0f;
  p.maxSpeed = 3.5f;
  p.collisionQueryRange = p.radius * 12.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = 2;
  return p;
}

dtCrowd* rawCrowd(const NavMesh& mesh, int count) {
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(count, 1.0f, mesh.detourMesh());
  dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
  avoid.velBias = 0.5f;
  avoid.adaptiveDivs = 7;
  avoid.adaptiveRings = 2;
  avoid.adaptiveDepth = 3;
  crowd->setObstacleAvoidanceParams(2, &avoid);
  dtNavMeshQuery* query = mesh.detourQuery();
  const float extents[3] = {2, 4, 2};
  const dtCrowdAgentParams params = rawParams();
  for (int i = 0; i < count; ++i) {
    const March m = marchOf(i, count);
    const float placement[3] = {4, 8, 4};
    float start[3];
    dtPolyRef startRef = 0;
    query->findNearestPoly(&m.start.x, placement, crowd->getFilter(0), &startRef, start);
    const int idx = crowd->addAgent(start, &params);
    dtCrowdAgent* ag = crowd->getEditableAgent(idx);
    dtPolyRef goalRef = 0;
    float goal[3];
    query->findNearestPoly(&m.goal.x, extents, crowd->getFilter(0), &goalRef, goal);
    dtPolyRef path[256];
    int n = 0;
    query->findPath(ag->corridor.getFirstPoly(), goalRef, ag->npos, goal, crowd->getFilter(0),
                    path, &n, 256);
    ag->corridor.setCorridor(goal, path, n);
    ag->targetRef = path[n - 1];
    std::copy_n(goal, 3, ag->targetPos);
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
  }
  return crowd;
}

// --- the same through NavCrowd ---

std::unique_ptr<NavCrowd> ourCrowd(const NavMesh& mesh, int count,
                                   std::vector<NavAgentId>& agents, WorkerPool* workers = nullptr) {
  auto crowd = std::make_unique<NavCrowd>(mesh, count);
  crowd->setWorkers(workers);
  for (int i = 0; i < count; ++i) {
    const March m = marchOf(i, count);
    agents.push_back(crowd->add(m.start));
    crowd->setDestination(agents.back(), m.goal);
  }
  return crowd;
}

// --- the same as NavMeshAgent components on objects, moved by the engine's fixed step ---

struct BattleMapGround : NavGroundSource {
  void collect(NavGeometry& out) const override { out.append(test::battleMapGeometry()); }
};

const BattleMapGround battleMapGround;

std::vector<NavMeshAgent*> componentArmies(int count) {
  Engine::running().reset();
  Navigation::addGroundSource(&battleMapGround);
  Navigation::rebuild();
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < count; ++i) {
    const March m = marchOf(i, count);
    Object* o = createObject("Soldier");
    o->transform().setPosition(m.start);
    agents.push_back(&o->addComponent<NavMeshAgent>());
    agents.back()->setAngularSpeed(360);
    agents.back()->setDestination(m.goal);
  }
  return agents;
}

template <class F>
double millisecondsOf(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NavCrowdVersusRawDetourCrowd(benchmark::State& state) {
  const int count = int(state.range(0));
  const int threads = int(state.range(1));
  const NavMesh& mesh = battleMesh();
  double rawMs = 0, ourMs = 0, componentMs = 0;
  bool sameWalk = false;
  long long serialUpdates = 0;
  // One team for both, as in the game (two would spin against each other).
  WorkerPool& workers = Engine::running().setting<WorkerPool>();
  workers.setThreads(threads);
  for (auto _ : state) {
    dtCrowd* raw = rawCrowd(mesh, count);
    std::vector<NavAgentId> agents;
    auto ours = ourCrowd(mesh, count, agents, &workers);
    const std::vector<NavMeshAgent*> components = componentArmies(count);
    const std::function<void()> updates[3] = {
        [&] { rawMs += millisecondsOf([&] { raw->update(kStep, nullptr); }); },
        [&] { ourMs += millisecondsOf([&] { ours->update(kStep); }); },
        [&] { componentMs += millisecondsOf([&] { Engine::running().runFixedStep(); }); },
    };
    for (int step = 0; step < kSteps; ++step)
      for (int k = 0; k < 3; ++k) updates[(step + k) % 3]();
    // Until anyone arrives the three must walk identically, agent for agent.
    sameWalk = true;
    for (int i = 0; i < count; ++i) {
      const Vec3 expected(raw->getAgent(i)->npos[0], raw->getAgent(i)->npos[1], raw->getAgent(i)->npos[2]);
      sameWalk &= ours->position(agents[size_t(i)]) == expected;
      sameWalk &= components[size_t(i)]->transform().position() == expected;
    }
    serialUpdates += ours->serialUpdates();
    dtFreeCrowd(raw);
    Engine::running().reset();
    Navigation::removeGroundSource(&battleMapGround);
    Navigation::rebuild();
  }
  workers.setThreads(1);
  state.counters["same_walk"] = sameWalk ? 1 : 0;
  // Updates that DetourCrowd stepped itself (its path queue had work): all on one thread.
  state.counters["serial_updates"] = double(serialUpdates);
  const double steps = double(kSteps) * double(state.iterations());
  state.counters["raw_ms"] = rawMs / steps;
  state.counters["ours_ms"] = ourMs / steps;
  state.counters["component_ms"] = componentMs / steps;
  state.counters["ratio"] = ourMs / rawMs;
  state.counters["component_ratio"] = componentMs / rawMs;
}
BENCHMARK(BM_NavCrowdVersusRawDetourCrowd)
    ->ArgsProduct({{500, 1000, 2000}, {1, 8}})
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Chasing: every agent sets its destination to its opposite number's position every step,
// as units do while they hunt their target.
void BM_NavCrowdChasing(benchmark::State& state) {
  const int count = int(state.range(0));
  const NavMesh& mesh = battleMesh();
  double ms = 0;
  for (auto _ : state) {
    std::vector<NavAgentId> agents;
    auto crowd = ourCrowd(mesh, count, agents);
    const int half = count / 2;
    for (int step = 0; step < kSteps; ++step) {
      ms += millisecondsOf([&] {
        for (int i = 0; i < count; ++i)
          crowd->setDestination(agents[size_t(i)], crowd->position(agents[size_t((i + half) % count)]));
        crowd->update(kStep);
      });
    }
  }
  state.counters["ms_per_step"] = ms / (double(kSteps) * double(state.iterations()));
}
BENCHMARK(BM_NavCrowdChasing)->Arg(500)->Arg(1000)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 60 m battle map laid out with NavGround components (the field, a wall, a ridge and rocks),
// built as a scene load builds it: ground collected from the components, mesh, crowd.
void BM_NavigationRebuildSmallBattleMap(benchmark::State& state) {
  Engine::running().reset();
  auto ground = [](Vec3 position, Vec3 size, float yaw) {
    Object* o = createObject("Ground");
    o->transform().setPosition(position);
    o->transform().setEulerAngles({0, yaw, 0});
    o->addComponent<NavGround>().size = size;
  };
  ground({0, -0.5f, 0}, {60, 1, 60}, 0);
  ground({0, 1, 0}, {16, 2, 1}, 0);
  ground({-18, 1.5f, 12}, {3, 3, 20}, 25);
  ground({15, 0.5f, -15}, {4, 1, 3}, 40);
  ground({20, 1, 18}, {2, 2, 2}, 10);
  ground({-20, 1, -20}, {3, 2, 3}, 70);
  for (auto _ : state) {
    Navigation::rebuild();
    benchmark::DoNotOptimize(Navigation::mesh());
  }
  state.counters["tiles"] = Navigation::mesh()->tileCount();
  state.counters["polygons"] = Navigation::mesh()->polygonCount();
  Engine::running().reset();
  Navigation::rebuild();
}
BENCHMARK(BM_NavigationRebuildSmallBattleMap)->Unit(benchmark::kMillisecond);

// Building the battle map's navmesh, and that of a 1 km map with 400 rocks.
void BM_NavMeshBuild(benchmark::State& state) {
  NavGeometry geometry = test::battleMapGeometry();
  if (state.range(0) > 0) {
    geometry = NavGeometry{};
    geometry.addBox({0, -0.5f, 0}, {500, 0.5f, 500});
    for (int i = 0; i < 400; ++i)
      geometry.addBox({float(i % 20) * 50.0f - 475.0f, 1, float(i / 20) * 50.0f - 475.0f}, {3, 1, 2},
                      eulerToQuat({0, float(i * 37 % 180), 0}));
  }
  for (auto _ : state) {
    auto mesh = NavMesh::build(geometry);
    benchmark::DoNotOptimize(mesh);
    state.counters["tiles"] = mesh->tileCount();
    state.counters["polygons"] = mesh->polygonCount();
  }
}
BENCHMARK(BM_NavMeshBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bs
