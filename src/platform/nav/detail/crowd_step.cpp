//
// Copyright (c) 2009-2010 Mikko Mononen memon@inside.org
//
// This software is provided 'as-is', without any express or implied
// warranty.  In no event will the authors be held liable for any damages
// arising from the use of this software.
// Permission is granted to anyone to use this software for any purpose,
// including commercial applications, and to alter it and redistribute it
// freely, subject to the following restrictions:
// 1. The origin of this software must not be misrepresented; you must not
//    claim that you wrote the original software. If you use this software
//    in a product, an acknowledgment in the product documentation would be
//    appreciated but is not required.
// 2. Altered source versions must be plainly marked as such, and must not be
//    misrepresented as being the original software.
// 3. This notice may not be removed or altered from any source distribution.
//
// Altered: this is DetourCrowd's dtCrowd::update loop (and the small helpers it uses), rewritten
// for battlesim so that its per-agent phases run on a worker pool with a navmesh query and an
// obstacle-avoidance query per thread. Path requests and off-mesh links are left to dtCrowd.

#include "platform/nav/detail/crowd_step.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourProximityGrid.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/worker_pool.h"

namespace bs::detail {

namespace {

// The crowd's own constants (dtCrowd::init and update), which the results depend on.
constexpr int kQueryNodes = 512;       // nodes of the crowd's navmesh query
constexpr int kAvoidanceCircles = 6;   // obstacle query: one circle per neighbour
constexpr int kAvoidanceSegments = 8;  // and one segment per boundary wall
constexpr int kCheckLookahead = 10;    // polygons of the corridor checked every update
constexpr float kTargetReplanDelay = 1.0f;  // s
constexpr float kTopologyOptimizeTime = 0.5f;  // s between topology optimizations of an agent
constexpr float kCollisionResolveFactor = 0.7f;
constexpr int kCollisionIterations = 4;
constexpr int kMaxGridNeighbours = 32;

// A request that entered the crowd's path queue may still be searched (and then kept) after its
// agent stopped waiting for it: 8 queued searches of up to 4096 nodes at 100 per update, plus
// two updates of keep-alive. For that long after the last request dtCrowd::update steps alone, so
// that the queue spends its budget exactly as it would have.
constexpr int kPathQueueDrainUpdates = 8 * 4096 / 100 + 12;

// Agents per chunk of the phases on the pool (queries, velocity sampling).
constexpr int kHeavyChunk = 16;


bool followsPath(const dtCrowdAgent& ag) {
  return ag.targetState != DT_CROWDAGENT_TARGET_NONE && ag.targetState != DT_CROWDAGENT_TARGET_VELOCITY;
}

bool waitsForPath(const dtCrowdAgent& ag) {
  return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

// Why an update has to go to dtCrowd::update.
enum HandOver : int { kNone = 0, kPath = 1, kOther = 2 };

// True when the crowd's path check would change this agent or ask its queue for a path: it finds
// the agent or its target off the mesh, its corridor broken, or the path's end short of the goal.
bool pathCheckActs(dtCrowdAgent& ag, dtNavMeshQuery& query, const dtQueryFilter* filter, float dt) {
  if (!query.isValidPolyRef(ag.corridor.getFirstPoly(), filter)) return true;
  if (!followsPath(ag)) return false;
  if (ag.targetState != DT_CROWDAGENT_TARGET_FAILED && !query.isValidPolyRef(ag.targetRef, filter))
    return true;
  if (!ag.corridor.isValid(kCheckLookahead, &query, filter)) return true;
  return ag.targetState == DT_CROWDAGENT_TARGET_VALID && ag.targetReplanTime + dt > kTargetReplanDelay &&
         ag.corridor.getPathCount() < kCheckLookahead && ag.corridor.getLastPoly() != ag.targetRef;
}

// dtProximityGrid's answers, found faster. That grid keeps an agent's cells in hash buckets and
// answers a query cell by cell (rows, then columns), each cell's agents in reverse order of
// adding, dropping repeats by a scan of what it found so far and stopping once full. This one
// keeps a list per cell and drops repeats with a mark per agent, so that the neighbour query,
// a sixth of the whole update in a dense crowd, costs a fraction; the agents it finds, and
// their order, are the same.
class NeighbourGrid {
 public:
  void init(int poolSize, float cellSize) {
    poolSize_ = poolSize;
    invCellSize_ = 1.0f / cellSize;
    size_t capacity = 16;
    while (capacity < size_t(poolSize) * 2) capacity *= 2;
    cells_.assign(capacity, Cell{});
    items_.resize(size_t(poolSize));
  }

  void clear() {
    if (++generation_ == 0) {  // wrapped: no cell may look in use
      cells_.assign(cells_.size(), Cell{});
      generation_ = 1;
    }
    count_ = 0;
  }

  void addItem(unsigned short id, float minx, float miny, float maxx, float maxy) {
    const int iminx = int(dtMathFloorf(minx * invCellSize_));
    const int iminy = int(dtMathFloorf(miny * invCellSize_));
    const int imaxx = int(dtMathFloorf(maxx * invCellSize_));
    const int imaxy = int(dtMathFloorf(maxy * invCellSize_));
    for (int y = iminy; y <= imaxy; ++y) {
      for (int x = iminx; x <= imaxx; ++x) {
        if (count_ >= poolSize_) return;
        Cell& cell = insert(x, y);
        items_[size_t(count_)] = {id, cell.head};
        cell.head = count_++;
      }
    }
  }

  // `seen` has a place per id (any contents) and `mark` must differ from every value in it.
  int queryItems(float minx, float miny, float maxx, float maxy, unsigned short* ids, int maxIds,
                 unsigned* seen, unsigned mark) const {
    const int iminx = int(dtMathFloorf(minx * invCellSize_));
    const int iminy = int(dtMathFloorf(miny * invCellSize_));
    const int imaxx = int(dtMathFloorf(maxx * invCellSize_));
    const int imaxy = int(dtMathFloorf(maxy * invCellSize_));
    int n = 0;
    for (int y = iminy; y <= imaxy; ++y) {
      for (int x = iminx; x <= imaxx; ++x) {
        const Cell* cell = find(x, y);
        if (!cell) continue;
        for (int i = cell->head; i >= 0; i = items_[size_t(i)].next) {
          const unsigned short id = items_[size_t(i)].id;
          if (seen[id] == mark) continue;
          if (n >= maxIds) return n;
          seen[id] = mark;
          ids[n++] = id;
        }
      }
    }
    return n;
  }

 private:
  struct Cell {
    int x = 0, y = 0;
    int head = -1;
    unsigned generation = 0;  // the cell is in use when it matches the grid's
  };
  struct Item {
    unsigned short id;
    int next;  // the item added before it in the same cell, or -1
  };

  size_t slotOf(int x, int y) const {
    const uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    return size_t(h) & (cells_.size() - 1);
  }
  Cell& insert(int x, int y) {
    for (size_t i = slotOf(x, y);; i = (i + 1) & (cells_.size() - 1)) {
      Cell& cell = cells_[i];
      if (cell.generation != generation_) {
        cell = {x, y, -1, generation_};
        return cell;
      }
      if (cell.x == x && cell.y == y) return cell;
    }
  }
  const Cell* find(int x, int y) const {
    for (size_t i = slotOf(x, y);; i = (i + 1) & (cells_.size() - 1)) {
      const Cell& cell = cells_[i];
      if (cell.generation != generation_) return nullptr;
      if (cell.x == x && cell.y == y) return &cell;
    }
  }

  int poolSize_ = 0;
  float invCellSize_ = 1;
  std::vector<Cell> cells_;
  std::vector<Item> items_;
  int count_ = 0;
  unsigned generation_ = 0;
};

int addNeighbour(int idx, float dist, dtCrowdNeighbour* neis, int nneis, int maxNeis) {
  dtCrowdNeighbour* nei = nullptr;
  if (!nneis) {
    nei = &neis[nneis];
  } else if (dist >= neis[nneis - 1].dist) {
    if (nneis >= maxNeis) return nneis;
    nei = &neis[nneis];
  } else {
    int i;
    for (i = 0; i < nneis; ++i)
      if (dist <= neis[i].dist) break;
    const int tgt = i + 1;
    const int n = dtMin(nneis - i, maxNeis - tgt);
    if (n > 0) std::memmove(&neis[tgt], &neis[i], sizeof(dtCrowdNeighbour) * size_t(n));
    nei = &neis[i];
  }
  std::memset(nei, 0, sizeof(dtCrowdNeighbour));
  nei->idx = idx;
  nei->dist = dist;
  return dtMin(nneis + 1, maxNeis);
}

int getNeighbours(const float* pos, float height, float range, const dtCrowdAgent* skip,
                  dtCrowdNeighbour* result, int maxResult, dtCrowdAgent* const* agents,
                  const NeighbourGrid& grid, unsigned* seen, unsigned mark) {
  int n = 0;
  unsigned short ids[kMaxGridNeighbours];
  const int nids = grid.queryItems(pos[0] - range, pos[2] - range, pos[0] + range, pos[2] + range, ids,
                                   kMaxGridNeighbours, seen, mark);
  for (int i = 0; i < nids; ++i) {
    const dtCrowdAgent* ag = agents[ids[i]];
    if (ag == skip) continue;
    float diff[3];
    dtVsub(diff, pos, ag->npos);
    if (dtMathFabsf(diff[1]) >= (height + ag->params.height) / 2.0f) continue;
    diff[1] = 0;
    const float distSqr = dtVlenSqr(diff);
    if (distSqr > dtSqr(range)) continue;
    n = addNeighbour(ids[i], distSqr, result, n, maxResult);
  }
  return n;
}

void calcSmoothSteerDirection(const dtCrowdAgent* ag, float* dir) {
  if (!ag->ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  const int ip0 = 0;
  const int ip1 = dtMin(1, ag->ncorners - 1);
  const float* p0 = &ag->cornerVerts[ip0 * 3];
  const float* p1 = &ag->cornerVerts[ip1 * 3];
  float dir0[3], dir1[3];
  dtVsub(dir0, p0, ag->npos);
  dtVsub(dir1, p1, ag->npos);
  dir0[1] = 0;
  dir1[1] = 0;
  const float len0 = dtVlen(dir0);
  const float len1 = dtVlen(dir1);
  if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
  dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
  dir[1] = 0;
  dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
  dtVnormalize(dir);
}

void calcStraightSteerDirection(const dtCrowdAgent* ag, float* dir) {
  if (!ag->ncorners) {
    dtVset(dir, 0, 0, 0);
    return;
  }
  dtVsub(dir, &ag->cornerVerts[0], ag->npos);
  dir[1] = 0;
  dtVnormalize(dir);
}

float getDistanceToGoal(const dtCrowdAgent* ag, float range) {
  if (!ag->ncorners) return range;
  const bool endOfPath = (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
  if (endOfPath) return dtMin(dtVdist2D(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]), range);
  return range;
}

// The agent's velocity and position after `dt`, into `vel` and `pos` (the agent keeps its own:
// the others' velocity planning may still read them).
void integrate(const dtCrowdAgent* ag, float dt, float* vel, float* pos) {
  dtVcopy(vel, ag->vel);
  dtVcopy(pos, ag->npos);
  const float maxDelta = ag->params.maxAcceleration * dt;
  float dv[3];
  dtVsub(dv, ag->nvel, vel);
  const float ds = dtVlen(dv);
  if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
  dtVadd(vel, vel, dv);
  if (dtVlen(vel) > 0.0001f)
    dtVmad(pos, pos, vel, dt);
  else
    dtVset(vel, 0, 0, 0);
}

bool hasOffMeshLinks(const dtNavMesh& mesh) {
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh.getTile(i);
    if (tile && tile->header && tile->header->offMeshConCount > 0) return true;
  }
  return false;
}

}  // namespace

struct CrowdStep::Impl {
  const dtNavMesh* mesh = nullptr;
  bool offMeshLinks = false;
  std::vector<dtNavMeshQuery*> queries;             // one per thread
  std::vector<dtObstacleAvoidanceQuery*> avoiders;  // one per thread
  NeighbourGrid grid;
  int gridPool = 0;
  float gridCell = 0;
  // Per thread: the neighbour query's marks (one per active agent) and the last mark used.
  std::vector<std::vector<unsigned>> seen;
  std::vector<unsigned> marks;
  std::vector<dtCrowdAgent*> agents;  // the active ones, in index order
  // By agent index: positions before and after each collision pass, the velocity integrated.
  std::vector<float> positions[2];
  std::vector<float> velocities;
  int drainUpdates = 0;

  ~Impl() {
    freeQueries();
  }

  unsigned nextMark(size_t thread) {
    if (++marks[thread] == 0) {  // wrapped: forget the old marks
      std::fill(seen[thread].begin(), seen[thread].end(), 0u);
      marks[thread] = 1;
    }
    return marks[thread];
  }

  void freeQueries() {
    for (dtNavMeshQuery* q : queries) dtFreeNavMeshQuery(q);
    for (dtObstacleAvoidanceQuery* q : avoiders) dtFreeObstacleAvoidanceQuery(q);
    queries.clear();
    avoiders.clear();
  }

  void prepare(dtCrowd& crowd, const dtNavMesh& navMesh, int threads) {
    if (mesh != &navMesh) {
      freeQueries();
      mesh = &navMesh;
      offMeshLinks = hasOffMeshLinks(navMesh);
    }
    while (int(queries.size()) < threads) {
      dtNavMeshQuery* q = dtAllocNavMeshQuery();
      q->init(mesh, kQueryNodes);
      queries.push_back(q);
      dtObstacleAvoidanceQuery* a = dtAllocObstacleAvoidanceQuery();
      a->init(kAvoidanceCircles, kAvoidanceSegments);
      avoiders.push_back(a);
    }
    // The crowd sizes its grid so (dtCrowd::init); the order in which the grid finds neighbours,
    // and so which ones an agent keeps, follows from it.
    const int pool = crowd.getAgentCount() * 4;
    const float cell = crowd.getGrid()->getCellSize();
    if (pool != gridPool || cell != gridCell) {
      grid.init(pool, cell);
      gridPool = pool;
      gridCell = cell;
    }
    seen.resize(queries.size());
    marks.resize(queries.size(), 0);
    for (std::vector<unsigned>& marksOfThread : seen) {
      if (marksOfThread.size() != size_t(crowd.getAgentCount())) {
        marksOfThread.assign(size_t(crowd.getAgentCount()), 0);
        marks[size_t(&marksOfThread - seen.data())] = 0;
      }
    }
    const size_t count = size_t(crowd.getAgentCount());
    agents.resize(count);
    for (std::vector<float>* v : {&positions[0], &positions[1], &velocities}) v->resize(count * 3);
  }
};

CrowdStep::CrowdStep(int agentsForTeam, int movesForTeam)
    : impl_(std::make_unique<Impl>()), agentsForTeam_(agentsForTeam), movesForTeam_(movesForTeam) {}
CrowdStep::~CrowdStep() = default;

void CrowdStep::update(dtCrowd& crowd, const dtNavMesh& mesh, float dt, WorkerPool* workers) {
  Impl& s = *impl_;
  const int threads = workers ? workers->threads() : 1;
  s.prepare(crowd, mesh, threads);
  dtCrowdAgent** agents = s.agents.data();
  const int nagents = crowd.getActiveAgents(agents, crowd.getAgentCount());
  dtCrowdAgent* const all = crowd.getEditableAgent(0);
  // The light phases run on the calling thread: waking the team costs more than they do.
  auto forEachAgentOn = [&](WorkerPool* team, int minChunk, auto&& body) {
    WorkerPool::forEachOn(team, nagents, minChunk, [&](int begin, int end) {
      const size_t thread = size_t(WorkerPool::threadIndex());
      for (int i = begin; i < end; ++i) body(agents[i], thread);
    });
  };
  auto forEachAgentHere = [&](auto&& body) { forEachAgentOn(nullptr, nagents, body); };
  auto filterOf = [&](const dtCrowdAgent* ag) { return crowd.getFilter(ag->params.queryFilterType); };

  // Would the crowd's path check or path queue act this update? Then the crowd steps itself.
  int handOver{s.offMeshLinks ? kOther : kNone};
  if (handOver == kNone) {
    forEachAgentHere([&](dtCrowdAgent* ag, size_t thread) {
      int why = kNone;
      if (waitsForPath(*ag)) why |= kPath;
      if (ag->state == DT_CROWDAGENT_STATE_OFFMESH || (ag->params.updateFlags & DT_CROWD_SEPARATION)) why |= kOther;
      if (ag->state == DT_CROWDAGENT_STATE_WALKING && pathCheckActs(*ag, *s.queries[thread], filterOf(ag), dt))
        why |= kPath;
      handOver |= why;
    });
  }
  if (handOver & kPath) s.drainUpdates = kPathQueueDrainUpdates;
  if (handOver != kNone || s.drainUpdates > 0) {
    if (s.drainUpdates > 0 && !(handOver & kPath)) --s.drainUpdates;
    crowd.update(dt, nullptr);
    ++handedOver_;
    return;
  }

  // Path check (it found nothing to do) and topology optimization: the agent that waited longest
  // past the threshold, the first of equals, gets its corridor optimized.
  dtCrowdAgent* optimize = nullptr;
  int walking = 0, avoiding = 0;
  for (int i = 0; i < nagents; ++i) {
    dtCrowdAgent* ag = agents[i];
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
    ag->targetReplanTime += dt;
    ++walking;
    if (ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) ++avoiding;
  }
  // A loop goes to the team only when it has enough work to pay for waking it.
  WorkerPool* const walkTeam = walking >= agentsForTeam_ ? workers : nullptr;
  WorkerPool* const avoidTeam = avoiding >= agentsForTeam_ ? workers : nullptr;
  WorkerPool* const moveTeam = walking >= movesForTeam_ ? workers : nullptr;
  for (int i = 0; i < nagents; ++i) {
    dtCrowdAgent* ag = agents[i];
    if (ag->state != DT_CROWDAGENT_STATE_WALKING || !followsPath(*ag)) continue;
    if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_TOPO) == 0) continue;
    ag->topologyOptTime += dt;
    if (ag->topologyOptTime >= kTopologyOptimizeTime &&
        (!optimize || ag->topologyOptTime > optimize->topologyOptTime))
      optimize = ag;
  }
  if (optimize) {
    optimize->corridor.optimizePathTopology(s.queries[0], filterOf(optimize));
    optimize->topologyOptTime = 0;
  }

  NeighbourGrid& grid = s.grid;
  grid.clear();
  for (int i = 0; i < nagents; ++i) {
    const float* p = agents[i]->npos;
    const float r = agents[i]->params.radius;
    grid.addItem(static_cast<unsigned short>(i), p[0] - r, p[2] - r, p[0] + r, p[2] + r);
  }

  // Boundary, neighbours, corners and steering: each agent reads only its own state and the
  // others' positions, which nobody moves before the integration.
  forEachAgentOn(walkTeam, kHeavyChunk, [&](dtCrowdAgent* ag, size_t thread) {
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    dtNavMeshQuery* query = s.queries[thread];
    const dtQueryFilter* filter = filterOf(ag);
    const float updateThr = ag->params.collisionQueryRange * 0.25f;
    if (dtVdist2DSqr(ag->npos, ag->boundary.getCenter()) > dtSqr(updateThr) ||
        !ag->boundary.isValid(query, filter))
      ag->boundary.update(ag->corridor.getFirstPoly(), ag->npos, ag->params.collisionQueryRange, query, filter);
    ag->nneis = getNeighbours(ag->npos, ag->params.height, ag->params.collisionQueryRange, ag, ag->neis,
                              DT_CROWDAGENT_MAX_NEIGHBOURS, agents, grid, s.seen[thread].data(), s.nextMark(thread));
    for (int j = 0; j < ag->nneis; j++) ag->neis[j].idx = int(agents[ag->neis[j].idx] - all);

    if (ag->targetState == DT_CROWDAGENT_TARGET_NONE) return;
    if (followsPath(*ag)) {
      ag->ncorners = ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys,
                                              DT_CROWDAGENT_MAX_CORNERS, query, filter);
      if ((ag->params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag->ncorners > 0) {
        const float* target = &ag->cornerVerts[dtMin(1, ag->ncorners - 1) * 3];
        ag->corridor.optimizePathVisibility(target, ag->params.pathOptimizationRange, query, filter);
      }
    }
    // (No off-mesh links on this mesh, so no agent starts across one.)

    float dvel[3] = {0, 0, 0};
    if (ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
      dtVcopy(dvel, ag->targetPos);
      ag->desiredSpeed = dtVlen(ag->targetPos);
    } else {
      if (ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS)
        calcSmoothSteerDirection(ag, dvel);
      else
        calcStraightSteerDirection(ag, dvel);
      const float slowDownRadius = ag->params.radius * 2;
      const float speedScale = getDistanceToGoal(ag, slowDownRadius) / slowDownRadius;
      ag->desiredSpeed = ag->params.maxSpeed;
      dtVscale(dvel, dvel, ag->desiredSpeed * speedScale);
    }
    dtVcopy(ag->dvel, dvel);
  });

  // Velocity planning reads the neighbours' desired velocities of this update, and their
  // velocities and positions of the last: the integration keeps its results aside.
  float* const integrated = s.velocities.data();
  float* positions[2] = {s.positions[0].data(), s.positions[1].data()};
  forEachAgentOn(avoidTeam, kHeavyChunk, [&](dtCrowdAgent* ag, size_t thread) {
    const size_t idx = size_t(ag - all);
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) {
      dtVcopy(&positions[0][idx * 3], ag->npos);
      return;
    }
    if (!(ag->params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)) {
      dtVcopy(ag->nvel, ag->dvel);
    } else {
      dtObstacleAvoidanceQuery& avoid = *s.avoiders[thread];
      avoid.reset();
      for (int j = 0; j < ag->nneis; ++j) {
        const dtCrowdAgent* nei = &all[ag->neis[j].idx];
        avoid.addCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
      }
      for (int j = 0; j < ag->boundary.getSegmentCount(); ++j) {
        const float* seg = ag->boundary.getSegment(j);
        if (dtTriArea2D(ag->npos, seg, seg + 3) < 0.0f) continue;
        avoid.addSegment(seg, seg + 3);
      }
      avoid.sampleVelocityAdaptive(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, ag->nvel,
                                   crowd.getObstacleAvoidanceParams(ag->params.obstacleAvoidanceType));
    }
    integrate(ag, dt, &integrated[idx * 3], &positions[0][idx * 3]);
  });

  // Collisions: every pass works out each displacement from the positions the pass before left
  // (one buffer) and writes the moved positions to the other. The last one hands the results to
  // the agents and moves them along the mesh.
  for (int iter = 0; iter < kCollisionIterations; ++iter) {
    const float* before = positions[iter % 2];
    float* after = positions[(iter + 1) % 2];
    const bool last = iter == kCollisionIterations - 1;
    forEachAgentOn(last ? moveTeam : nullptr, kHeavyChunk, [&](dtCrowdAgent* ag, size_t thread) {
      const int idx0 = int(ag - all);
      const float* pos = &before[idx0 * 3];
      float* moved = &after[idx0 * 3];
      if (ag->state != DT_CROWDAGENT_STATE_WALKING) {
        dtVcopy(moved, pos);
        return;
      }
      float disp[3] = {0, 0, 0};
      float w = 0;
      for (int j = 0; j < ag->nneis; ++j) {
        const int idx1 = ag->neis[j].idx;
        const dtCrowdAgent* nei = &all[idx1];
        float diff[3];
        dtVsub(diff, pos, &before[idx1 * 3]);
        diff[1] = 0;
        float dist = dtVlenSqr(diff);
        if (dist > dtSqr(ag->params.radius + nei->params.radius)) continue;
        dist = dtMathSqrtf(dist);
        float pen = (ag->params.radius + nei->params.radius) - dist;
        if (dist < 0.0001f) {
          // On top of each other: part in diverging directions.
          if (idx0 > idx1)
            dtVset(diff, -ag->dvel[2], 0, ag->dvel[0]);
          else
            dtVset(diff, ag->dvel[2], 0, -ag->dvel[0]);
          pen = 0.01f;
        } else {
          pen = (1.0f / dist) * (pen * 0.5f) * kCollisionResolveFactor;
        }
        dtVmad(disp, disp, diff, pen);
        w += 1.0f;
      }
      if (w > 0.0001f) {
        const float iw = 1.0f / w;
        dtVscale(disp, disp, iw);
      }
      dtVadd(moved, pos, disp);
      if (!last) return;
      dtVcopy(ag->disp, disp);
      dtVcopy(ag->vel, &integrated[idx0 * 3]);
      dtVcopy(ag->npos, moved);
      // Move along the navmesh and take the constrained position back.
      ag->corridor.movePosition(ag->npos, s.queries[thread], filterOf(ag));
      dtVcopy(ag->npos, ag->corridor.getPos());
      // Without a path the corridor shrinks to the polygon the agent stands on.
      if (!followsPath(*ag)) {
        ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
        ag->partial = false;
      }
    });
  }
}

}  // namespace bs::detail
