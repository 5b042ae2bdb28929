#pragma once
// Agents walking over a navmesh and around each other, on DetourCrowd. Agents are named by
// handles (slot + generation): Detour reuses an agent's index as soon as it is removed, so a
// stored index could silently name a newer agent; a stale handle here is simply not valid.
//
// Everything is stepped by update(dt) in the fixed step and iterates in slot order, so the same
// calls give the same walk. The crowd's per-agent work is split over a worker pool when it has
// one; the walk is bit for bit the same on any number of threads, and the same as DetourCrowd's
// own update.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/handle_pool.h"
#include "platform/core/math.h"
#include "platform/nav/navmesh.h"

class dtCrowd;

namespace bs {

class WorkerPool;
namespace detail {
class CrowdStep;
}

using NavAgentId = SlotHandle<struct NavAgentTag>;

// How hard an agent looks for a free way through the crowd (more velocity samples cost more).
enum class NavAvoidance : uint8_t { none, low, medium, good, high };

struct NavAgentParams {
  float radius = 0.5f;            // m
  float height = 2.0f;            // m
  float speed = 3.5f;             // m/s, top speed
  float acceleration = 8.0f;      // m/s²
  float stoppingDistance = 0.0f;  // m; the agent halts this close (along its path) to the goal
  // Slow down over the last two radii before the goal; without it the agent keeps its speed up
  // to its stopping point and halts there.
  bool autoBraking = true;
  NavAvoidance avoidance = NavAvoidance::good;
};

class NavCrowd {
 public:
  // The mesh must outlive the crowd. The crowd grows past `capacity` when it must.
  explicit NavCrowd(const NavMesh& mesh, int capacity = 256);
  ~NavCrowd();
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  // A new enabled agent at the mesh point nearest `position` (within a few metres; farther
  // off it waits off the mesh until warped).
  NavAgentId add(Vec3 position, const NavAgentParams& params = {});
  void remove(NavAgentId id);
  bool valid(NavAgentId id) const;
  int size() const { return static_cast<int>(slots_.size()); }

  // Every call below does nothing (or answers zero/false) for a handle that is not valid.

  // Heads for the mesh point nearest `destination`. False when the agent is disabled or off
  // the mesh. Calling it every step with a moving goal is cheap: small moves slide the end of
  // the current path instead of searching again.
  bool setDestination(NavAgentId id, Vec3 destination);
  // setDestination for a caller that needs no answer: the work waits for the next update(),
  // which does every agent's on the worker pool, or for the next call that reads or changes the
  // agent, which does that agent's first. Either way the agent ends up as setDestination would
  // have left it, since an agent's destination touches nothing of the others.
  void requestDestination(NavAgentId id, Vec3 destination);
  // Forgets the destination; the agent slows to a halt.
  void resetPath(NavAgentId id);
  void setStoppingDistance(NavAgentId id, float metres);
  void setSpeed(NavAgentId id, float metresPerSecond);
  void setAcceleration(NavAgentId id, float metresPerSecondSquared);
  void setAvoidance(NavAgentId id, NavAvoidance avoidance);
  void setAutoBraking(NavAgentId id, bool autoBraking);
  // A stopped agent keeps its destination and path but stands still (velocity 0 at once);
  // others still avoid it and it is still pushed apart from them.
  void setStopped(NavAgentId id, bool stopped);
  // A disabled agent leaves the crowd (nobody avoids it, it does not move) but keeps its handle,
  // settings and position; enabling puts it back there, without a destination.
  void setEnabled(NavAgentId id, bool enabled);
  // Moves the agent to the mesh point nearest `position` at once, keeping its destination.
  // False (and no move) when no mesh is within a few metres.
  bool warp(NavAgentId id, Vec3 position);

  NavAgentParams params(NavAgentId id) const;
  bool isStopped(NavAgentId id) const;
  bool isEnabled(NavAgentId id) const;
  bool isOnNavMesh(NavAgentId id) const;
  Vec3 position(NavAgentId id) const;
  Vec3 velocity(NavAgentId id) const;
  // The mesh point the agent is heading for (its requested destination, snapped to the mesh).
  Vec3 destination(NavAgentId id) const;
  bool hasPath(NavAgentId id) const;
  bool pathPending(NavAgentId id) const;
  // True once the agent is within its stopping distance of the end of its path.
  bool hasArrived(NavAgentId id) const;
  // Distance (m) along the path to its end; 0 without a destination.
  float remainingDistance(NavAgentId id) const;

  void update(float dt);
  // The pool that update() splits its work over; none (the default) runs it on the caller.
  void setWorkers(WorkerPool* workers) { workers_ = workers; }

  // The Detour crowd, for benchmarks against the raw library.
  dtCrowd* detourCrowd() const;
  // How many updates went to DetourCrowd's own (serial) update: those in which it searches
  // paths on its queue. For tests and benchmarks.
  long long serialUpdates() const;

 private:
  struct Slot;

  // The agent's slot, its requested destination worked out first; null for a stale handle.
  Slot* resolve(NavAgentId id);
  const Slot* resolve(NavAgentId id) const;
  void addToCrowd(Slot& slot);
  void grow();
  void applyParams(const Slot& slot);
  // What setDestination does, with `query` for the searches (one per thread).
  bool headFor(Slot& slot, Vec3 destination, dtNavMeshQuery& query);
  void settle(Slot& slot, dtNavMeshQuery& query);
  void settleRequests();
  dtNavMeshQuery& query() const { return *mesh_.detourQuery(); }
  bool planPath(Slot& slot, dtNavMeshQuery& query);
  void haltAgent(const Slot& slot);
  void updateArrival(Slot& slot, bool crowdCorners, dtNavMeshQuery& query);
  float measureRemaining(const Slot& slot, bool crowdCorners, float enough, dtNavMeshQuery& query) const;
  void keepSpeedUpToGoal(Slot& slot, float dt);

  const NavMesh& mesh_;
  struct Detour;
  std::unique_ptr<Detour> detour_;
  std::unique_ptr<detail::CrowdStep> step_;
  WorkerPool* workers_ = nullptr;
  HandlePool<Slot, NavAgentId> slots_;
  std::vector<NavAgentId> requests_;  // agents with a destination to work out, each once
  // The worker threads' queries for that (the calling thread uses the mesh's); [0] stays empty.
  std::vector<std::unique_ptr<dtNavMeshQuery, NavMesh::QueryDeleter>> queries_;
};

}  // namespace bs
