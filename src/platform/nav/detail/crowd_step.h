#pragma once
// DetourCrowd's update, with its per-agent phases split over the worker pool. It steps the agents
// of a dtCrowd in place and leaves them bit for bit as dtCrowd::update would: every agent's sums
// run in the same order on its own thread, and what one agent reads of another (positions,
// velocities, desired velocities) is written in an earlier phase. Steps that need the crowd's
// private machinery (its path queue, off-mesh animations) are handed to dtCrowd::update whole.
#include <memory>

class dtCrowd;
class dtNavMesh;

namespace bs {

class WorkerPool;

namespace detail {

class CrowdStep {
 public:
  // A phase goes to the worker pool only with this many agents to step (the collision passes'
  // moves along the mesh: `movesForTeam`). At about 2 us an agent for the boundary-to-steering
  // phase, and as much for velocity sampling, a team woken for less costs more than it saves on
  // a busy machine; the moves cost a tenth of that, yet at 1000 agents the four passes took
  // 0.35 ms with the last on the calling thread against 0.2 ms with it on eight threads. Results
  // do not depend on either.
  explicit CrowdStep(int agentsForTeam = 128, int movesForTeam = 256);
  ~CrowdStep();
  CrowdStep(const CrowdStep&) = delete;
  CrowdStep& operator=(const CrowdStep&) = delete;

  // Steps `crowd` (built on `mesh`) by `dt`, as crowd.update(dt, nullptr) would. Without workers
  // (or with one thread) the phases run on the calling thread.
  void update(dtCrowd& crowd, const dtNavMesh& mesh, float dt, WorkerPool* workers);

  // How many updates were handed to dtCrowd::update so far (paths being searched by the crowd's
  // queue, agents on off-mesh links, separation): what the tests and benchmarks watch.
  long long handedOver() const { return handedOver_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int agentsForTeam_, movesForTeam_;
  long long handedOver_ = 0;
};

}  // namespace detail
}  // namespace bs
