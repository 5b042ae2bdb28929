#include "platform/nav/detail/crowd_step.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "battle_map.h"
#include "platform/core/worker_pool.h"
#include "platform/nav/navmesh.h"

namespace bs {
namespace {

constexpr float kStep = 0.02f;

struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

const NavMesh& battleMesh() {
  static const std::unique_ptr<NavMesh> mesh = NavMesh::build(test::battleMapGeometry());
  return *mesh;
}

// Two blocks that swap places through each other around the wall, with a mix of what the crowd
// handles differently: avoidance qualities and none, three sizes, agents that stand (no target,
// or top speed 0) in the others' way, one steered by velocity, one without turn anticipation.
CrowdPtr marchingCrowd(const NavMesh& mesh, int count) {
  CrowdPtr crowd(dtAllocCrowd());
  crowd->init(count, 1.0f, mesh.detourMesh());
  for (int type = 0; type < 4; ++type) {
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = type < 2 ? 5 : 7;
    avoid.adaptiveRings = type < 3 ? 2 : 3;
    avoid.adaptiveDepth = type == 0 ? 1 : type == 1 ? 2 : 3;
    crowd->setObstacleAvoidanceParams(type, &avoid);
  }
  dtNavMeshQuery* query = mesh.detourQuery();
  const float reach[3] = {4, 8, 4};
  for (int i = 0; i < count; ++i) {
    const bool south = i % 2 == 0;
    const int k = i / 2;
    const Vec3 start(float(k % 12) * 1.3f - 8.0f, 0, (south ? -4.0f : 4.0f) * (1.0f + float(k / 12) * 0.4f));
    const Vec3 goal = start + Vec3(float(i % 5) - 2.0f, 0, south ? 14.0f : -14.0f);
    dtCrowdAgentParams p{};
    p.radius = 0.4f + 0.1f * float(i % 3);
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = i % 17 == 5 ? 0.0f : 3.0f + 0.25f * float(i % 4);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.updateFlags = DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (i % 13 != 3) p.updateFlags |= DT_CROWD_ANTICIPATE_TURNS;
    if (i % 5 != 4) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = static_cast<unsigned char>(i % 4);
    float at[3];
    dtPolyRef ref = 0;
    query->findNearestPoly(&start.x, reach, crowd->getFilter(0), &ref, at);
    const int idx = crowd->addAgent(at, &p);
    if (i % 11 == 7) continue;  // stands without a target
    if (i == 9) {
      const float vel[3] = {0.5f, 0, 1.5f};
      crowd->requestMoveVelocity(idx, vel);
      continue;
    }
    // A whole path at once, as NavCrowd plans them.
    dtCrowdAgent* ag = crowd->getEditableAgent(idx);
    dtPolyRef goalRef = 0;
    float target[3];
    query->findNearestPoly(&goal.x, reach, crowd->getFilter(0), &goalRef, target);
    dtPolyRef path[256];
    int n = 0;
    query->findPath(ag->corridor.getFirstPoly(), goalRef, ag->npos, target, crowd->getFilter(0), path, &n, 256);
    ag->corridor.setCorridor(target, path, n);
    ag->targetRef = path[n - 1];
    std::copy_n(target, 3, ag->targetPos);
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
  }
  return crowd;
}

template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// What differs between two agents, bit for bit ("" when nothing does).
std::string difference(const dtCrowdAgent& a, const dtCrowdAgent& b) {
  if (!sameBits(a.npos, b.npos)) return "position";
  if (!sameBits(a.vel, b.vel)) return "velocity";
  if (!sameBits(a.nvel, b.nvel)) return "planned velocity";
  if (!sameBits(a.dvel, b.dvel)) return "desired velocity";
  if (!sameBits(a.disp, b.disp)) return "collision displacement";
  if (!sameBits(a.desiredSpeed, b.desiredSpeed)) return "desired speed";
  if (a.state != b.state || a.targetState != b.targetState || a.partial != b.partial) return "state";
  if (!sameBits(a.topologyOptTime, b.topologyOptTime) || !sameBits(a.targetReplanTime, b.targetReplanTime))
    return "timers";
  if (a.nneis != b.nneis || std::memcmp(a.neis, b.neis, sizeof(dtCrowdNeighbour) * size_t(a.nneis)) != 0)
    return "neighbours";
  if (a.ncorners != b.ncorners || std::memcmp(a.cornerVerts, b.cornerVerts, sizeof(float) * 3 * size_t(a.ncorners)) != 0)
    return "corners";
  const dtPathCorridor &ca = a.corridor, &cb = b.corridor;
  if (ca.getPathCount() != cb.getPathCount() ||
      std::memcmp(ca.getPath(), cb.getPath(), sizeof(dtPolyRef) * size_t(ca.getPathCount())) != 0 ||
      std::memcmp(ca.getPos(), cb.getPos(), sizeof(float) * 3) != 0 ||
      std::memcmp(ca.getTarget(), cb.getTarget(), sizeof(float) * 3) != 0)
    return "corridor";
  if (a.boundary.getSegmentCount() != b.boundary.getSegmentCount() ||
      std::memcmp(a.boundary.getCenter(), b.boundary.getCenter(), sizeof(float) * 3) != 0)
    return "boundary";
  return "";
}

// The pooled step against DetourCrowd's own update on two copies of one crowd, compared after
// every update. Midway some agents get a target through the crowd's path queue and others lose
// theirs: the queue's updates go to DetourCrowd, and the pooled step must pick up from its state.
TEST(CrowdStep, StepsTheCrowdBitForBitAsDetourCrowdOnAnyNumberOfThreads) {
  constexpr int kAgents = 96;
  constexpr int kUpdates = 700;
  constexpr int kRequestAt = 120, kResetAt = 560;
  const NavMesh& mesh = battleMesh();
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    WorkerPool pool(threads);
    CrowdPtr reference = marchingCrowd(mesh, kAgents);
    CrowdPtr pooled = marchingCrowd(mesh, kAgents);
    detail::CrowdStep step(1, 1);  // every phase on the team, however few agents
    for (int u = 0; u < kUpdates; ++u) {
      if (u == kRequestAt || u == kResetAt) {
        for (dtCrowd* crowd : {reference.get(), pooled.get()}) {
          for (int i = 3; i < kAgents; i += 23) {
            if (u == kResetAt) {
              crowd->resetMoveTarget(i);
              continue;
            }
            const dtCrowdAgent* ag = crowd->getAgent(i);
            const float goal[3] = {ag->npos[0] + 6.0f, ag->npos[1], -ag->npos[2]};
            float at[3];
            dtPolyRef ref = 0;
            mesh.detourQuery()->findNearestPoly(goal, crowd->getQueryHalfExtents(), crowd->getFilter(0), &ref, at);
            crowd->requestMoveTarget(i, ref, at);
          }
        }
      }
      reference->update(kStep, nullptr);
      step.update(*pooled, *mesh.detourMesh(), kStep, &pool);
      for (int i = 0; i < kAgents; ++i) {
        const std::string diff = difference(*reference->getAgent(i), *pooled->getAgent(i));
        ASSERT_EQ(diff, "") << "agent " << i << " after update " << u;
      }
    }
    // Both ways of stepping were taken: the queued searches went to DetourCrowd, the rest not.
    EXPECT_GT(step.handedOver(), 0);
    EXPECT_LT(step.handedOver(), kUpdates - kRequestAt);
  }
}

}  // namespace
}  // namespace bs
