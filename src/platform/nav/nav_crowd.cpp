#include "platform/nav/nav_crowd.h"

#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cassert>

#include "platform/core/worker_pool.h"
#include "platform/nav/detail/crowd_step.h"

namespace bs {

namespace {

constexpr int kMaxPathPolys = 256;  // DetourCrowd's corridor capacity
constexpr int kMaxMeasuredCorners = 32;
// Without a stopping distance an agent still counts as arrived this close to the goal: the
// crowd slows agents down over the last two radii, so the goal itself is reached only in the limit.
constexpr float kArrivalTolerance = 0.05f;  // m
// An arrived agent walks again once pushed (or its goal moved) this much past its stopping distance.
constexpr float kResumeMargin = 0.1f;       // m
const Vec3 kPlacementReach(4.0f, 8.0f, 4.0f);  // m, half extents of the search for a start point
// Requested destinations go to the worker pool only this many at a time: one costs about half a
// microsecond, a little next to waking the team.
constexpr int kRequestsForTeam = 128;
constexpr int kRequestsPerChunk = 16;

Vec3 toVec3(const float* v) { return Vec3(v[0], v[1], v[2]); }

float polylineLength(Vec3 from, const float* corners, int count) {
  float length = 0;
  for (int i = 0; i < count; ++i) {
    const Vec3 corner = toVec3(&corners[i * 3]);
    length += glm::length(corner - from);
    from = corner;
  }
  return length;
}

// The velocity-sampling patterns of the four avoidance qualities (divisions, rings, depth).
void configureAvoidance(dtCrowd& crowd) {
  static constexpr unsigned char kPatterns[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
  for (int i = 0; i < 4; ++i) {
    dtObstacleAvoidanceParams params = *crowd.getObstacleAvoidanceParams(0);
    params.velBias = 0.5f;
    params.adaptiveDivs = kPatterns[i][0];
    params.adaptiveRings = kPatterns[i][1];
    params.adaptiveDepth = kPatterns[i][2];
    crowd.setObstacleAvoidanceParams(i, &params);
  }
}

dtCrowd* createCrowd(const NavMesh& mesh, int capacity) {
  dtCrowd* crowd = dtAllocCrowd();
  // Twice the mesh's agent radius leaves room for larger agents (horses, giants).
  const bool ok = crowd->init(capacity, mesh.settings().agentRadius * 2.0f, mesh.detourMesh());
  assert(ok && "DetourCrowd could not allocate its agents");
  (void)ok;
  configureAvoidance(*crowd);
  return crowd;
}

// How the crowd should drive an agent at the moment.
enum class Drive {
  walking,
  // In the last two radii before its stopping point the crowd slows the agent down; velocity
  // sampling there would keep it hovering off a goal that lies on the mesh border (a wall's
  // foot, the map's rim), so it walks straight in and only collisions push it.
  approaching,
  // Stopped or arrived: top speed 0, no avoidance, but it keeps its place in the proximity
  // grid, so the others avoid it and collisions still push it.
  halted,
};

// `topSpeed` is the speed handed to Detour: above the agent's own speed only to cancel the
// crowd's slow-down near the goal (see keepSpeedUpToGoal).
dtCrowdAgentParams toDetour(const NavAgentParams& p, Drive drive, float topSpeed) {
  dtCrowdAgentParams params{};
  params.radius = p.radius;
  params.height = p.height;
  params.maxAcceleration = p.acceleration;
  params.maxSpeed = drive == Drive::halted ? 0.0f : topSpeed;
  params.collisionQueryRange = p.radius * 12.0f;
  params.pathOptimizationRange = p.radius * 30.0f;
  // Separation stays off: it pushes agents apart over the whole collision range, so packed
  // formations never settle on their goals. Avoidance and collisions keep bodies apart.
  params.separationWeight = 0.0f;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (drive == Drive::walking && p.avoidance != NavAvoidance::none)
    params.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  params.obstacleAvoidanceType =
      p.avoidance == NavAvoidance::none ? 0 : static_cast<unsigned char>(int(p.avoidance) - 1);
  params.queryFilterType = 0;
  return params;
}

}  // namespace

struct NavCrowd::Slot {
  bool enabled = true;
  bool stopped = false;
  bool arrived = false;
  bool approaching = false;  // within two radii of its stopping point
  bool hasDestination = false;
  int crowdIndex = -1;  // -1 while disabled
  NavAgentParams params;
  float topSpeed = 0;  // m/s, what Detour is told; params.speed but near a goal without braking
  Vec3 position{0};   // last known position; the only one while disabled
  Vec3 requested{0};  // the destination as asked, to skip repeats cheaply
  NavMeshPoint destination;
  // A requestDestination not worked out yet, and whether the slot is on the list of requests.
  bool requestPending = false;
  bool requestListed = false;
  Vec3 pendingDestination{0};

  Drive drive() const {
    if (stopped || arrived) return Drive::halted;
    return approaching ? Drive::approaching : Drive::walking;
  }
  dtCrowdAgentParams detourParams() const { return toDetour(params, drive(), topSpeed); }
};

struct NavCrowd::Detour {
  dtCrowd* crowd = nullptr;
  int capacity = 0;
  ~Detour() { dtFreeCrowd(crowd); }
};

NavCrowd::NavCrowd(const NavMesh& mesh, int capacity)
    : mesh_(mesh), detour_(std::make_unique<Detour>()), step_(std::make_unique<detail::CrowdStep>()) {
  detour_->capacity = std::max(capacity, 1);
  detour_->crowd = createCrowd(mesh_, detour_->capacity);
}

NavCrowd::~NavCrowd() = default;

dtCrowd* NavCrowd::detourCrowd() const { return detour_->crowd; }

long long NavCrowd::serialUpdates() const { return step_->handedOver(); }

NavCrowd::Slot* NavCrowd::resolve(NavAgentId id) {
  Slot* slot = slots_.get(id);
  if (slot) settle(*slot, query());
  return slot;
}

// A read may have to work out the agent's requested destination first: that only does now what
// the next update would have done anyway.
const NavCrowd::Slot* NavCrowd::resolve(NavAgentId id) const {
  return const_cast<NavCrowd*>(this)->resolve(id);
}

bool NavCrowd::valid(NavAgentId id) const { return slots_.contains(id); }

NavAgentId NavCrowd::add(Vec3 position, const NavAgentParams& params) {
  Slot slot;
  slot.params = params;
  slot.topSpeed = params.speed;
  slot.position = position;
  const NavAgentId id = slots_.add(slot);
  addToCrowd(*slots_.get(id));
  return id;
}

void NavCrowd::remove(NavAgentId id) {
  Slot* slot = resolve(id);
  if (!slot) return;
  if (slot->crowdIndex >= 0) detour_->crowd->removeAgent(slot->crowdIndex);
  slots_.remove(id);
}

void NavCrowd::addToCrowd(Slot& slot) {
  if (auto snapped = mesh_.nearestMeshPoint(slot.position, kPlacementReach))
    slot.position = snapped->position;
  const dtCrowdAgentParams params = slot.detourParams();
  slot.crowdIndex = detour_->crowd->addAgent(&slot.position.x, &params);
  if (slot.crowdIndex < 0) {
    grow();
    slot.crowdIndex = detour_->crowd->addAgent(&slot.position.x, &params);
  }
  assert(slot.crowdIndex >= 0);
}

// DetourCrowd has a fixed capacity: move every agent into a crowd twice as large. Paths are
// planned again; positions and velocities carry over.
void NavCrowd::grow() {
  settleRequests();
  std::vector<Vec3> velocities(slots_.slotCount(), Vec3(0));
  slots_.forEach([&](NavAgentId id, Slot& slot) {
    if (slot.crowdIndex < 0) return;
    const dtCrowdAgent* agent = detour_->crowd->getAgent(slot.crowdIndex);
    slot.position = toVec3(agent->npos);
    velocities[id.slot] = toVec3(agent->vel);
  });
  dtFreeCrowd(detour_->crowd);
  detour_->capacity *= 2;
  detour_->crowd = createCrowd(mesh_, detour_->capacity);
  slots_.forEach([&](NavAgentId id, Slot& slot) {
    if (slot.crowdIndex < 0) return;
    const dtCrowdAgentParams params = slot.detourParams();
    slot.crowdIndex = detour_->crowd->addAgent(&slot.position.x, &params);
    dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot.crowdIndex);
    std::copy_n(&velocities[id.slot].x, 3, agent->vel);
    if (slot.hasDestination) planPath(slot, query());
  });
}

void NavCrowd::applyParams(const Slot& slot) {
  if (slot.crowdIndex < 0) return;
  const dtCrowdAgentParams params = slot.detourParams();
  detour_->crowd->updateAgentParameters(slot.crowdIndex, &params);
}

void NavCrowd::haltAgent(const Slot& slot) {
  if (slot.crowdIndex < 0) return;
  dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot.crowdIndex);
  std::fill_n(agent->vel, 3, 0.0f);
  std::fill_n(agent->nvel, 3, 0.0f);
  std::fill_n(agent->dvel, 3, 0.0f);
  agent->desiredSpeed = 0;
}

// Plans the whole path at once and hands it to the agent's corridor. DetourCrowd's own requests
// search 20 nodes and queue the rest at 100 nodes per update for the whole crowd, which leaves
// an army waiting seconds for paths when a battle starts.
bool NavCrowd::planPath(Slot& slot, dtNavMeshQuery& query) {
  dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot.crowdIndex);
  if (agent->state != DT_CROWDAGENT_STATE_WALKING) return false;
  const dtQueryFilter* filter = detour_->crowd->getFilter(agent->params.queryFilterType);
  dtPolyRef path[kMaxPathPolys];
  int count = 0;
  query.findPath(agent->corridor.getFirstPoly(), slot.destination.polygon, agent->npos,
                  &slot.destination.position.x, filter, path, &count, kMaxPathPolys);
  if (count == 0) {
    detour_->crowd->resetMoveTarget(slot.crowdIndex);
    return false;
  }
  // Out of reach (or too far for one corridor): walk to the nearest point of the last polygon.
  Vec3 end = slot.destination.position;
  const bool complete = path[count - 1] == slot.destination.polygon;
  if (!complete) query.closestPointOnPoly(path[count - 1], &slot.destination.position.x, &end.x, nullptr);
  agent->corridor.setCorridor(&end.x, path, count);
  agent->boundary.reset();
  agent->partial = !complete;
  agent->targetRef = path[count - 1];
  std::copy_n(&end.x, 3, agent->targetPos);
  agent->targetState = DT_CROWDAGENT_TARGET_VALID;
  agent->targetPathqRef = DT_PATHQ_INVALID;
  agent->targetReplan = false;
  agent->targetReplanTime = 0;
  return true;
}

bool NavCrowd::setDestination(NavAgentId id, Vec3 destination) {
  Slot* slot = resolve(id);
  return slot && headFor(*slot, destination, query());
}

void NavCrowd::requestDestination(NavAgentId id, Vec3 destination) {
  Slot* slot = resolve(id);  // an earlier request goes first
  if (!slot || slot->crowdIndex < 0 || (slot->hasDestination && slot->requested == destination)) return;
  slot->pendingDestination = destination;
  slot->requestPending = true;
  if (slot->requestListed) return;
  slot->requestListed = true;
  requests_.push_back(id);
}

void NavCrowd::settle(Slot& slot, dtNavMeshQuery& query) {
  if (!slot.requestPending) return;
  slot.requestPending = false;
  headFor(slot, slot.pendingDestination, query);
}

// Each request touches its own agent and reads the static mesh, so they may be worked out in any
// order, on any thread, each with a query of its thread's.
void NavCrowd::settleRequests() {
  const int count = static_cast<int>(requests_.size());
  if (count == 0) return;
  WorkerPool* const team = count >= kRequestsForTeam ? workers_ : nullptr;
  const size_t threads = team ? size_t(team->threads()) : 1;
  if (queries_.size() < threads) queries_.resize(threads);
  for (size_t t = 1; t < threads; ++t)
    if (!queries_[t]) queries_[t] = mesh_.newDetourQuery();
  WorkerPool::forEachOn(team, count, kRequestsPerChunk, [&](int begin, int end) {
    const size_t thread = team ? size_t(WorkerPool::threadIndex()) : 0;
    dtNavMeshQuery& own = thread == 0 ? query() : *queries_[thread];
    for (int i = begin; i < end; ++i)
      if (Slot* slot = slots_.get(requests_[size_t(i)])) settle(*slot, own);
  });
  for (NavAgentId id : requests_)
    if (Slot* slot = slots_.get(id)) slot->requestListed = false;
  requests_.clear();
}

bool NavCrowd::headFor(Slot& slot, Vec3 destination, dtNavMeshQuery& query) {
  if (slot.crowdIndex < 0) return false;
  dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot.crowdIndex);
  if (agent->state != DT_CROWDAGENT_STATE_WALKING) return false;
  if (slot.hasDestination && slot.requested == destination) return true;
  const auto snapped = mesh_.nearestMeshPoint(destination);
  if (!snapped) return false;
  slot.requested = destination;
  slot.destination = *snapped;
  slot.hasDestination = true;

  // A goal that moved a little (a walking enemy) slides the end of the corridor over the mesh.
  bool slid = false;
  if (agent->targetState == DT_CROWDAGENT_TARGET_VALID && !agent->partial) {
    const dtQueryFilter* filter = detour_->crowd->getFilter(agent->params.queryFilterType);
    const Vec3 goal = snapped->position;
    if (agent->corridor.moveTargetPosition(&goal.x, &query, filter)) {
      const Vec3 reached = toVec3(agent->corridor.getTarget());
      slid = glm::length(Vec2(reached.x - goal.x, reached.z - goal.z)) < 0.01f;
      if (slid) {
        agent->targetRef = agent->corridor.getLastPoly();
        std::copy_n(&goal.x, 3, agent->targetPos);
      }
    }
  }
  if (!slid && !planPath(slot, query)) return false;
  updateArrival(slot, false, query);
  return true;
}

void NavCrowd::resetPath(NavAgentId id) {
  Slot* slot = resolve(id);
  if (!slot) return;
  slot->hasDestination = false;
  if (slot->arrived || slot->approaching) {
    slot->arrived = slot->approaching = false;
    applyParams(*slot);
  }
  if (slot->crowdIndex >= 0) detour_->crowd->resetMoveTarget(slot->crowdIndex);
}

void NavCrowd::setStoppingDistance(NavAgentId id, float metres) {
  if (Slot* slot = resolve(id)) {
    slot->params.stoppingDistance = std::max(metres, 0.0f);
    updateArrival(*slot, false, query());
  }
}

void NavCrowd::setSpeed(NavAgentId id, float metresPerSecond) {
  if (Slot* slot = resolve(id)) {
    slot->params.speed = slot->topSpeed = std::max(metresPerSecond, 0.0f);
    applyParams(*slot);
  }
}

void NavCrowd::setAcceleration(NavAgentId id, float metresPerSecondSquared) {
  if (Slot* slot = resolve(id)) {
    slot->params.acceleration = std::max(metresPerSecondSquared, 0.0f);
    applyParams(*slot);
  }
}

void NavCrowd::setAvoidance(NavAgentId id, NavAvoidance avoidance) {
  if (Slot* slot = resolve(id)) {
    slot->params.avoidance = avoidance;
    applyParams(*slot);
  }
}

void NavCrowd::setAutoBraking(NavAgentId id, bool autoBraking) {
  if (Slot* slot = resolve(id)) slot->params.autoBraking = autoBraking;
}

void NavCrowd::setStopped(NavAgentId id, bool stopped) {
  Slot* slot = resolve(id);
  if (!slot || slot->stopped == stopped) return;
  slot->stopped = stopped;
  applyParams(*slot);
  if (stopped) haltAgent(*slot);
}

void NavCrowd::setEnabled(NavAgentId id, bool enabled) {
  Slot* slot = resolve(id);
  if (!slot || slot->enabled == enabled) return;
  slot->enabled = enabled;
  if (enabled) {
    addToCrowd(*slot);
    return;
  }
  slot->position = toVec3(detour_->crowd->getAgent(slot->crowdIndex)->npos);
  detour_->crowd->removeAgent(slot->crowdIndex);
  slot->crowdIndex = -1;
  slot->hasDestination = false;
  slot->arrived = slot->approaching = false;
}

// Resets the Detour agent in place, as addAgent would set it up, so that its crowd index and
// with it the crowd's update order stay as they were.
bool NavCrowd::warp(NavAgentId id, Vec3 position) {
  Slot* slot = resolve(id);
  if (!slot) return false;
  const auto snapped = mesh_.nearestMeshPoint(position, kPlacementReach);
  if (!snapped) return false;
  slot->position = snapped->position;
  if (slot->crowdIndex < 0) return true;
  dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot->crowdIndex);
  agent->corridor.reset(snapped->polygon, &snapped->position.x);
  agent->boundary.reset();
  agent->partial = false;
  agent->topologyOptTime = 0;
  agent->targetReplanTime = 0;
  agent->nneis = 0;
  agent->ncorners = 0;
  for (float* v : {agent->dvel, agent->nvel, agent->vel, agent->disp}) std::fill_n(v, 3, 0.0f);
  std::copy_n(&snapped->position.x, 3, agent->npos);
  agent->desiredSpeed = 0;
  agent->state = DT_CROWDAGENT_STATE_WALKING;
  agent->targetState = DT_CROWDAGENT_TARGET_NONE;
  agent->targetRef = 0;
  agent->targetPathqRef = DT_PATHQ_INVALID;
  agent->targetReplan = false;
  if (slot->hasDestination && planPath(*slot, query())) updateArrival(*slot, false, query());
  return true;
}

// Path length to the corridor's end. With `crowdCorners` the crowd's corners of this update are
// used and the answer may stop early, once it is known to exceed `enough`.
float NavCrowd::measureRemaining(const Slot& slot, bool crowdCorners, float enough, dtNavMeshQuery& query) const {
  dtCrowdAgent* agent = detour_->crowd->getEditableAgent(slot.crowdIndex);
  const Vec3 position = toVec3(agent->npos);
  if (crowdCorners) {
    const float length = polylineLength(position, agent->cornerVerts, agent->ncorners);
    const bool reachesEnd = agent->ncorners == 0 ||
                            (agent->cornerFlags[agent->ncorners - 1] & DT_STRAIGHTPATH_END);
    if (reachesEnd || length > enough) return length;
  }
  float corners[kMaxMeasuredCorners * 3];
  unsigned char flags[kMaxMeasuredCorners];
  dtPolyRef polys[kMaxMeasuredCorners];
  const dtQueryFilter* filter = detour_->crowd->getFilter(agent->params.queryFilterType);
  const int count = agent->corridor.findCorners(corners, flags, polys, kMaxMeasuredCorners, &query, filter);
  float length = polylineLength(position, corners, count);
  if (count > 0 && !(flags[count - 1] & DT_STRAIGHTPATH_END))
    length += glm::length(toVec3(agent->corridor.getTarget()) - toVec3(&corners[(count - 1) * 3]));
  return length;
}

void NavCrowd::updateArrival(Slot& slot, bool crowdCorners, dtNavMeshQuery& query) {
  if (!slot.hasDestination || slot.crowdIndex < 0) return;
  const dtCrowdAgent* agent = detour_->crowd->getAgent(slot.crowdIndex);
  if (agent->state != DT_CROWDAGENT_STATE_WALKING ||
      agent->targetState != DT_CROWDAGENT_TARGET_VALID)
    return;
  const float stop = std::max(slot.params.stoppingDistance, kArrivalTolerance);
  const float approach = stop + 2.0f * slot.params.radius;
  const float remaining = measureRemaining(slot, crowdCorners, approach, query);
  // The hysteresis lies inside the stopping distance where there is room for it: an agent that
  // counts as arrived is then always within its stopping distance, which is what a fighter that
  // attacks at that distance relies on (two of them halted just outside each other's reach stood
  // there for ever, each waiting for the other).
  const bool inside = stop - kResumeMargin >= kArrivalTolerance;
  const float haltAt = inside ? stop - kResumeMargin : stop;
  const float resumeAt = inside ? stop : stop + kResumeMargin;
  const bool arrived = remaining <= (slot.arrived ? resumeAt : haltAt);
  const bool approaching = !arrived && remaining < approach;
  if (arrived == slot.arrived && approaching == slot.approaching) return;
  const bool halts = arrived && !slot.arrived;
  slot.arrived = arrived;
  slot.approaching = approaching;
  applyParams(slot);
  if (halts) haltAgent(slot);
}

// DetourCrowd scales an agent's speed by d / 2r over the last two radii r before the end of its
// path (d: the flat distance to it). Without auto-braking the top speed Detour sees is raised by
// the inverse of that factor for the next update, which then finds the agent at the same d; it is
// capped so that the agent cannot jump past the goal in one step.
void NavCrowd::keepSpeedUpToGoal(Slot& slot, float dt) {
  float topSpeed = slot.params.speed;
  const dtCrowdAgent* agent = detour_->crowd->getAgent(slot.crowdIndex);
  const int n = agent->ncorners;
  if (!slot.params.autoBraking && slot.drive() == Drive::approaching && n > 0 &&
      (agent->cornerFlags[n - 1] & DT_STRAIGHTPATH_END) && dt > 0) {
    const float slowDown = 2.0f * slot.params.radius;
    const Vec3 end = toVec3(&agent->cornerVerts[(n - 1) * 3]);
    const float d = glm::length(Vec2(end.x - agent->npos[0], end.z - agent->npos[2]));
    if (d < slowDown) topSpeed = std::max(topSpeed, std::min(topSpeed * slowDown / std::max(d, 1e-3f), slowDown / dt));
  }
  if (topSpeed == slot.topSpeed) return;
  slot.topSpeed = topSpeed;
  applyParams(slot);
}

void NavCrowd::update(float dt) {
  settleRequests();
  step_->update(*detour_->crowd, *mesh_.detourMesh(), dt, workers_);
  slots_.forEach([&](NavAgentId, Slot& slot) {
    if (slot.crowdIndex < 0) return;
    slot.position = toVec3(detour_->crowd->getAgent(slot.crowdIndex)->npos);
    updateArrival(slot, true, query());
    keepSpeedUpToGoal(slot, dt);
  });
}

NavAgentParams NavCrowd::params(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot ? slot->params : NavAgentParams{};
}

bool NavCrowd::isStopped(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->stopped;
}

bool NavCrowd::isEnabled(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->enabled;
}

bool NavCrowd::isOnNavMesh(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->crowdIndex >= 0 &&
         detour_->crowd->getAgent(slot->crowdIndex)->state == DT_CROWDAGENT_STATE_WALKING;
}

Vec3 NavCrowd::position(NavAgentId id) const {
  const Slot* slot = resolve(id);
  if (!slot) return Vec3(0);
  if (slot->crowdIndex < 0) return slot->position;
  return toVec3(detour_->crowd->getAgent(slot->crowdIndex)->npos);
}

Vec3 NavCrowd::velocity(NavAgentId id) const {
  const Slot* slot = resolve(id);
  if (!slot || slot->crowdIndex < 0) return Vec3(0);
  return toVec3(detour_->crowd->getAgent(slot->crowdIndex)->vel);
}

Vec3 NavCrowd::destination(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->hasDestination ? slot->destination.position : position(id);
}

bool NavCrowd::hasPath(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->hasDestination && slot->crowdIndex >= 0 &&
         detour_->crowd->getAgent(slot->crowdIndex)->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavCrowd::pathPending(NavAgentId id) const {
  const Slot* slot = resolve(id);
  if (!slot || !slot->hasDestination || slot->crowdIndex < 0) return false;
  const unsigned char state = detour_->crowd->getAgent(slot->crowdIndex)->targetState;
  return state == DT_CROWDAGENT_TARGET_REQUESTING ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavCrowd::hasArrived(NavAgentId id) const {
  const Slot* slot = resolve(id);
  return slot && slot->hasDestination && slot->arrived;
}

float NavCrowd::remainingDistance(NavAgentId id) const {
  const Slot* slot = resolve(id);
  if (!hasPath(id)) return 0.0f;
  return measureRemaining(*slot, false, 0.0f, query());
}

}  // namespace bs
