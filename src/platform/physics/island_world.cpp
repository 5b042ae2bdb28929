#include "platform/physics/detail/island_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <typeinfo>
#include <utility>

#include "platform/core/worker_pool.h"
#include "platform/physics/detail/grid_broadphase.h"

namespace bs::physics::detail {

namespace {

// The island a joint belongs to: that of its first body unless that one is static or kinematic
// (no island), as Bullet decides it.
int islandOf(const btTypedConstraint* joint) {
  const int a = joint->getRigidBodyA().getIslandTag();
  return a >= 0 ? a : joint->getRigidBodyB().getIslandTag();
}

// A joint with its island, read once: Bullet's sort reads both joints' bodies at every comparison.
// Sorted by the same comparisons, in the same sort, they come out in Bullet's order.
struct ByIsland {
  bool operator()(const IslandWorld::IslandJoint& lhs, const IslandWorld::IslandJoint& rhs) const {
    return lhs.island < rhs.island;
  }
};

// Whether the solver keeps a body of its own for the object, stamping the object with its index
// while it solves a batch: dynamic and kinematic rigid bodies do, the rest share the fixed body.
bool hasSolverBody(const btCollisionObject& object) {
  const btRigidBody* body = btRigidBody::upcast(&object);
  return body && (body->getInvMass() != 0 || body->isKinematicObject());
}

// Bullet takes its arrays as pointers to non-const, though the solver only reads them.
template <class T>
T* dataOrNull(const std::vector<T>& items, int first) {
  return items.empty() ? nullptr : const_cast<T*>(items.data()) + first;
}

// Gathers islands into batches of at least the solver's minimum batch size, as Bullet's own island
// callback does before it solves each batch as one group. Which islands share a batch changes no
// bit of the result (an island's rows never meet another's; only a joint asking for more than the
// world's iterations, which none of ours does, would stretch its whole batch), only the calls' cost.
class BatchingCallback : public btSimulationIslandManager::IslandCallback {
 public:
  BatchingCallback(const btContactSolverInfo& info, btAlignedObjectArray<btTypedConstraint*>& sorted,
                   const std::vector<int>& islands, SolverBatches& batches)
      : info_(info), sorted_(sorted), islands_(islands), batches_(batches) {}

  void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                     int islandId) override {
    if (islandId < 0) {  // islands not split: everything is one batch
      batches_.add(bodies, numBodies, manifolds, numManifolds, firstJoint(), sorted_.size());
      batches_.close();
      return;
    }
    // The joints' islands lie beside them in their order: the search reads no joint.
    const auto [first, joints] = jointsOf(islandId);
    // A manifold without points gives the solver nothing to solve, but it would still take a
    // solver body for a kinematic body it names, and so tie its batch to others for nothing.
    touching_.clear();
    for (int i = 0; i < numManifolds; i++)
      if (manifolds[i]->getNumContacts() > 0) touching_.push_back(manifolds[i]);
    addIsland(bodies, numBodies, numManifolds, touching_, first, joints);
  }

  // The slots of everything an island adds (see SolverBatches::addWithSlots).
  struct Slots {
    const int* bodies;
    const std::vector<SolverBatches::SlotPair>& touching;
    const SolverBatches::SlotPair* joints;
  };
  // The island's run of joints starts at `joints`; `touching` are its manifolds with points;
  // `slots`, if given, what they hold. An island big enough to be a batch alone is one: gathered
  // with the small ones before it, it would make the longest batch longer still, and the pool
  // waits for the longest.
  void addIsland(btCollisionObject* const* bodies, int numBodies, int numManifolds,
                 const std::vector<btPersistentManifold*>& touching, btTypedConstraint* const* joints, int numJoints,
                 const Slots* slots = nullptr) {
    if (numManifolds + numJoints > info_.m_minimumSolverBatchSize) batches_.close();
    const int numTouching = static_cast<int>(touching.size());
    if (slots) {
      batches_.addWithSlots(bodies, slots->bodies, numBodies, touching.data(), slots->touching.data(), numTouching,
                            joints, slots->joints, numJoints);
    } else {
      batches_.add(bodies, numBodies, touching.data(), numTouching, joints, numJoints);
    }
    if (info_.m_minimumSolverBatchSize <= 1 || batches_.openRows() > info_.m_minimumSolverBatchSize) batches_.close();
  }
  btTypedConstraint** firstJoint() { return sorted_.size() ? &sorted_[0] : nullptr; }
  // The run of sorted joints of the island.
  std::pair<btTypedConstraint**, int> jointsOf(int islandId) {
    const auto run = std::equal_range(islands_.begin(), islands_.end(), islandId);
    return {firstJoint() + (run.first - islands_.begin()), static_cast<int>(run.second - run.first)};
  }

 private:
  const btContactSolverInfo& info_;
  btAlignedObjectArray<btTypedConstraint*>& sorted_;
  const std::vector<int>& islands_;  // of sorted_, by place
  SolverBatches& batches_;
  std::vector<btPersistentManifold*> touching_;
};

// One partition of Bullet's quickSortInternal over [lo, hi]: its recursion then sorts [lo, j] and
// [i, hi].
void partitionLikeBullet(IslandKey* keys, int lo, int hi, int& j, int& i) {
  i = lo;
  j = hi;
  const int pivot = keys[(lo + hi) / 2].island;
  do {
    while (keys[i].island < pivot) i++;
    while (pivot < keys[j].island) j--;
    if (i <= j) {
      std::swap(keys[i], keys[j]);
      i++;
      j--;
    }
  } while (i <= j);
}

void sortRangeLikeBullet(IslandKey* keys, int lo, int hi) {
  int i, j;
  partitionLikeBullet(keys, lo, hi, j, i);
  if (lo < j) sortRangeLikeBullet(keys, lo, j);
  if (i < hi) sortRangeLikeBullet(keys, i, hi);
}

// Below this many keys a range is sorted where it is: splitting it for the pool costs more.
constexpr int kKeysWorthSplitting = 4096;

}  // namespace

void sortLikeBullet(std::initializer_list<KeysToSort> arrays, WorkerPool* workers) {
  // Bullet's first partitions here, the largest range first, until each thread has a couple of
  // ranges or none is worth splitting.
  struct Range {
    IslandKey* keys;
    int lo, hi;
  };
  std::vector<Range> ranges;
  for (const KeysToSort& array : arrays)
    if (array.count > 1) ranges.push_back({array.keys, 0, array.count - 1});
  const bool onPool = workers && workers->threads() > 1;
  const size_t wanted = onPool ? 2 * static_cast<size_t>(workers->threads()) : 0;
  while (ranges.size() < wanted) {
    auto largest = std::max_element(ranges.begin(), ranges.end(),
                                    [](const Range& a, const Range& b) { return a.hi - a.lo < b.hi - b.lo; });
    if (largest == ranges.end() || largest->hi - largest->lo < kKeysWorthSplitting) break;
    const Range range = *largest;
    *largest = ranges.back();
    ranges.pop_back();
    int i, j;
    partitionLikeBullet(range.keys, range.lo, range.hi, j, i);
    if (range.lo < j) ranges.push_back({range.keys, range.lo, j});
    if (i < range.hi) ranges.push_back({range.keys, i, range.hi});
  }
  WorkerPool* sorters = onPool && ranges.size() > 1 ? workers : nullptr;
  WorkerPool::forEachOn(sorters, static_cast<int>(ranges.size()), 1, [&](int begin, int end) {
    for (int r = begin; r < end; r++) sortRangeLikeBullet(ranges[r].keys, ranges[r].lo, ranges[r].hi);
  });
}

// ---- SolverBatches ----------------------------------------------------------------------------

int SolverBatches::solverSlotOf(const btCollisionObject& object) {
  if (!hasSolverBody(object)) return kNoSolverBody;
  return object.getWorldArrayIndex() >= 0 ? object.getWorldArrayIndex() : kOutOfWorld;
}

void SolverBatches::clear() {
  bodies_.clear();
  manifolds_.clear();
  joints_.clear();
  batches_.clear();
  bodySlots_.clear();
  manifoldSlots_.clear();
  jointSlots_.clear();
  slotted_ = true;
  open_ = Batch{};
}

void SolverBatches::addWithSlots(btCollisionObject* const* bodies, const int* bodySlots, int numBodies,
                                 btPersistentManifold* const* manifolds, const SlotPair* manifoldSlots,
                                 int numManifolds, btTypedConstraint* const* joints, const SlotPair* jointSlots,
                                 int numJoints) {
  if (slotted_) {
    bodySlots_.insert(bodySlots_.end(), bodySlots, bodySlots + numBodies);
    manifoldSlots_.insert(manifoldSlots_.end(), manifoldSlots, manifoldSlots + numManifolds);
    jointSlots_.insert(jointSlots_.end(), jointSlots, jointSlots + numJoints);
  }
  const bool slotted = slotted_;
  add(bodies, numBodies, manifolds, numManifolds, joints, numJoints);
  slotted_ = slotted;
}

void SolverBatches::add(btCollisionObject* const* bodies, int numBodies, btPersistentManifold* const* manifolds,
                        int numManifolds, btTypedConstraint* const* joints, int numJoints) {
  slotted_ = false;
  bodies_.insert(bodies_.end(), bodies, bodies + numBodies);
  manifolds_.insert(manifolds_.end(), manifolds, manifolds + numManifolds);
  joints_.insert(joints_.end(), joints, joints + numJoints);
  open_.endBody = static_cast<int>(bodies_.size());
  open_.endManifold = static_cast<int>(manifolds_.size());
  open_.endJoint = static_cast<int>(joints_.size());
}

int SolverBatches::openRows() const {
  return open_.endManifold - open_.firstManifold + open_.endJoint - open_.firstJoint;
}

void SolverBatches::close() {
  if (open_.endBody > open_.firstBody || openRows() > 0) batches_.push_back(open_);
  open_ = Batch{open_.endBody, open_.endManifold, open_.endJoint, open_.endBody, open_.endManifold, open_.endJoint};
}

int SolverBatches::root(int batch) {
  while (parent_[batch] != batch) batch = parent_[batch] = parent_[parent_[batch]];
  return batch;
}

// A body out of the world (taken out before its joint) has no index of its own: all such share the
// slot past the world's, so the batches meeting any of them go to one solver in their order.
void SolverBatches::meet(int slot, int batch) {
  if (slot == kNoSolverBody) return;
  const int index = slot >= 0 ? slot : outOfWorldSlot_;
  int& last = lastBatchOf_[index];
  if (last < 0) {
    touched_.push_back(index);
  } else if (last != batch) {
    const int a = root(last), b = root(batch);
    parent_[std::max(a, b)] = std::min(a, b);
  }
  last = batch;
}

void SolverBatches::meetSlotsOf(const Batch& batch, int b) {
  for (int i = batch.firstBody; i < batch.endBody; i++) meet(bodySlots_[i], b);
  for (int i = batch.firstManifold; i < batch.endManifold; i++) {
    meet(manifoldSlots_[i].a, b);
    meet(manifoldSlots_[i].b, b);
  }
  for (int i = batch.firstJoint; i < batch.endJoint; i++) {
    meet(jointSlots_[i].a, b);
    meet(jointSlots_[i].b, b);
  }
}

void SolverBatches::meetObjectsOf(const Batch& batch, int b) {
  for (int i = batch.firstBody; i < batch.endBody; i++) meet(solverSlotOf(*bodies_[i]), b);
  for (int i = batch.firstManifold; i < batch.endManifold; i++) {
    meet(solverSlotOf(*manifolds_[i]->getBody0()), b);
    meet(solverSlotOf(*manifolds_[i]->getBody1()), b);
  }
  for (int i = batch.firstJoint; i < batch.endJoint; i++) {
    meet(solverSlotOf(joints_[i]->getRigidBodyA()), b);
    meet(solverSlotOf(joints_[i]->getRigidBodyB()), b);
  }
}

void SolverBatches::group(int objectCount) {
  const int count = static_cast<int>(batches_.size());
  parent_.resize(count);
  for (int b = 0; b < count; b++) parent_[b] = b;
  outOfWorldSlot_ = objectCount;
  if (static_cast<int>(lastBatchOf_.size()) < objectCount + 1) lastBatchOf_.resize(objectCount + 1, -1);
  for (int b = 0; b < count; b++) slotted_ ? meetSlotsOf(batches_[b], b) : meetObjectsOf(batches_[b], b);
  for (int index : touched_) lastBatchOf_[index] = -1;
  touched_.clear();

  // Groups in the order of their first batches: a root is its group's first batch.
  groupOf_.resize(count);
  groupStart_.assign(1, 0);
  for (int b = 0; b < count; b++) {
    const int r = root(b);
    if (r == b) groupStart_.push_back(0);
    groupOf_[b] = r == b ? static_cast<int>(groupStart_.size()) - 2 : groupOf_[r];
    groupStart_[groupOf_[b] + 1]++;
  }
  for (size_t g = 1; g < groupStart_.size(); g++) groupStart_[g] += groupStart_[g - 1];
  cursor_.assign(groupStart_.begin(), groupStart_.end() - 1);
  groupBatches_.resize(count);
  groupRows_.assign(groupCount(), 0);
  for (int b = 0; b < count; b++) {
    groupBatches_[cursor_[groupOf_[b]]++] = b;
    const Batch& batch = batches_[b];
    groupRows_[groupOf_[b]] += batch.endManifold - batch.firstManifold + batch.endJoint - batch.firstJoint;
  }
}

void SolverBatches::solve(int batch, btConstraintSolver& solver, const btContactSolverInfo& info,
                          btIDebugDraw* debugDraw, btDispatcher& dispatcher) const {
  const Batch& b = batches_[batch];
  solver.solveGroup(dataOrNull(bodies_, b.firstBody), b.endBody - b.firstBody, dataOrNull(manifolds_, b.firstManifold),
                    b.endManifold - b.firstManifold, dataOrNull(joints_, b.firstJoint), b.endJoint - b.firstJoint, info,
                    debugDraw, &dispatcher);
}

// ---- IslandWorld ------------------------------------------------------------------------------

IslandWorld::IslandWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                         btCollisionConfiguration* configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {}

IslandWorld::~IslandWorld() = default;

void IslandWorld::solveConstraints(btContactSolverInfo& solverInfo) {
  WorkerPool* workers = pool();
  const bool noted = std::exchange(islandsNoted_, false);
  if (workers && noted && getSimulationIslandManager()->getSplitIslands() &&
      !getDispatchInfo().m_deterministicOverlappingPairs) {
    batches_.clear();
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    buildAndProcessNotedIslands(*workers, solverInfo);
    batches_.close();
    solveBatches(solverInfo);
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
    return;
  }
  const int joints = m_constraints.size();
  islandJoints_.resize(joints);
  for (int i = 0; i < joints; i++) islandJoints_[i] = {islandOf(m_constraints[i]), m_constraints[i]};
  // Bullet's own sort, so that the joints within an island come in the same order as before.
  islandJoints_.quickSort(ByIsland());
  m_sortedConstraints.resize(joints);
  sortedIslands_.resize(joints);
  for (int i = 0; i < joints; i++) {
    m_sortedConstraints[i] = islandJoints_[i].joint;
    sortedIslands_[i] = islandJoints_[i].island;
  }
  btCollisionWorld& collision = *getCollisionWorld();
  batches_.clear();
  BatchingCallback callback(solverInfo, m_sortedConstraints, sortedIslands_, batches_);
  m_constraintSolver->prepareSolve(collision.getNumCollisionObjects(), collision.getDispatcher()->getNumManifolds());
  m_islandManager->buildAndProcessIslands(collision.getDispatcher(), &collision, &callback);
  batches_.close();
  solveBatches(solverInfo);
  m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

// Solvers of one class solve a batch alike whichever solved the one before, unless they shuffle
// the rows (each solver's own random sequence runs on from batch to batch).
bool IslandWorld::canSolveApart(const btContactSolverInfo& info) const {
  return typeid(*m_constraintSolver) == typeid(btSequentialImpulseConstraintSolver) &&
         (info.m_solverMode & SOLVER_RANDMIZE_ORDER) == 0;
}

btConstraintSolver& IslandWorld::solverOfThread(int thread) {
  return thread == 0 ? *m_constraintSolver : *helpers_[thread - 1];
}

void IslandWorld::solveBatches(btContactSolverInfo& info) {
  btDispatcher& dispatcher = *getDispatcher();
  btIDebugDraw* debugDraw = getDebugDrawer();
  if (!workers_ || workers_->threads() <= 1 || !canSolveApart(info) || WorkerPool::threadIndex() != 0) {
    // On the calling thread, with the world's solver, batch after batch.
    for (int b = 0; b < batches_.batchCount(); b++) batches_.solve(b, *m_constraintSolver, info, debugDraw, dispatcher);
    return;
  }
  while (static_cast<int>(helpers_.size()) < workers_->threads() - 1)
    helpers_.push_back(std::make_unique<btSequentialImpulseConstraintSolver>());
  batches_.group(getNumCollisionObjects());
  const int groups = batches_.groupCount();
  largestFirst_.resize(groups);
  for (int g = 0; g < groups; g++) largestFirst_[g] = g;
  std::stable_sort(largestFirst_.begin(), largestFirst_.end(),
                   [&](int a, int b) { return batches_.groupRows(a) > batches_.groupRows(b); });
  // Each thread takes the next group left: the groups share nothing, so who solves which does
  // not change a bit of the result.
  std::atomic<int> next{0};
  workers_->forEach(workers_->threads(), 1, [&](int, int) {
    btConstraintSolver& solver = solverOfThread(WorkerPool::threadIndex());
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < groups;)
      for (const int* b = batches_.groupBegin(largestFirst_[i]); b != batches_.groupEnd(largestFirst_[i]); ++b)
        batches_.solve(*b, solver, info, debugDraw, dispatcher);
  });
}

void IslandWorld::updateAabbs() {
  if (!boxesOnWorkers_) return btDiscreteDynamicsWorld::updateAabbs();
  BT_PROFILE("updateAabbs");
  updateAabbsOnPool(*this, workers_);
}

void TreeStillSweeps::showOnlyStill() {
  movingRoot_ = tree_.m_sets[0].m_root;
  tree_.m_sets[0].m_root = nullptr;
}

void TreeStillSweeps::showAll() { tree_.m_sets[0].m_root = movingRoot_; }

namespace {

// Only the still objects are shown to the sweeps for as long as this lives.
class OnlyStillShown {
 public:
  explicit OnlyStillShown(StillSweeps* sweeps) : sweeps_(sweeps) {
    if (sweeps_) sweeps_->showOnlyStill();
  }
  ~OnlyStillShown() {
    if (sweeps_) sweeps_->showAll();
  }
  OnlyStillShown(const OnlyStillShown&) = delete;
  OnlyStillShown& operator=(const OnlyStillShown&) = delete;

 private:
  StillSweeps* sweeps_;
};

}  // namespace

// Bullet's sweep for a body's motion clamping (its own callback is private to Bullet): the closest
// hit of another object that collides with the body and answers it, moving into it. Before the
// sweep reads the transform of a body that moves in this step, needsCollision asks the world
// whether the sweep sees it as Bullet's serial loop would: moved if it comes before the swept body,
// not yet moved if it comes after. In turn the world makes it so; on the pool the sweep only notes
// that it did not.
class InOrderSweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  // What the sweep does about the bodies that move in this step: nothing (none has moved yet),
  // hide an early move, or note it.
  enum class Turns : uint8_t { kNoneMoved, kHide, kNote };
  InOrderSweep(IslandWorld& world, btRigidBody& me, int order, Turns turns, const btVector3& to)
      : ClosestConvexResultCallback(me.getWorldTransform().getOrigin(), to),
        world_(world),
        me_(me),
        order_(order),
        turns_(turns) {
    m_collisionFilterGroup = me.getBroadphaseProxy()->m_collisionFilterGroup;
    m_collisionFilterMask = me.getBroadphaseProxy()->m_collisionFilterMask;
  }
  ~InOrderSweep() override {
    if (turns_ == Turns::kHide) world_.unhide();
  }
  InOrderSweep(const InOrderSweep&) = delete;
  InOrderSweep& operator=(const InOrderSweep&) = delete;

  bool sawOutOfTurn() const { return outOfTurn_; }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (proxy->m_clientObject == &me_ || !ClosestConvexResultCallback::needsCollision(proxy)) return false;
    btOverlappingPairCache& pairs = *world_.getBroadphase()->getOverlappingPairCache();
    if (pairs.getOverlapFilterCallback() && !pairs.needsBroadphaseCollision(proxy, me_.getBroadphaseHandle()))
      return false;
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    btDispatcher& dispatcher = *world_.getDispatcher();
    if (!dispatcher.needsCollision(&me_, other) || !dispatcher.needsResponse(&me_, other)) return false;
    if (turns_ == Turns::kNoneMoved) return true;
    const int otherOrder = world_.orderOf_[other->getWorldArrayIndex()];
    if (otherOrder >= 0 && !world_.seenInTurn(otherOrder, order_, turns_ == Turns::kHide)) outOfTurn_ = true;
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& hit, bool normalInWorldSpace) override {
    if (hit.m_hitCollisionObject == &me_ || !hit.m_hitCollisionObject->hasContactResponse()) return 1;
    // Only a motion into the hit counts, not one away from it or along it.
    const btVector3 motion = m_convexToWorld - m_convexFromWorld;
    if (hit.m_hitNormalLocal.dot(motion) >= -world_.getDispatchInfo().m_allowedCcdPenetration) return 1;
    return ClosestConvexResultCallback::addSingleResult(hit, normalInWorldSpace);
  }

 private:
  IslandWorld& world_;
  btRigidBody& me_;
  int order_;
  Turns turns_;
  mutable bool outOfTurn_ = false;
};

namespace {

// Bodies a chunk of the per-body loops takes: a body's prediction is a few hundred instructions.
constexpr int kBodiesPerChunk = 64;

bool moves(const btRigidBody& body) { return body.isActive() && !body.isStaticOrKinematicObject(); }

}  // namespace

WorkerPool* IslandWorld::pool() const {
  return workers_ && workers_->threads() > 1 && WorkerPool::threadIndex() == 0 ? workers_ : nullptr;
}

// Bullet's test, to the same bits: continuous collision on, a threshold set and passed.
bool IslandWorld::sweeps(const btRigidBody& body, const btTransform& predicted) const {
  const btScalar squareMotion = (predicted.getOrigin() - body.getWorldTransform().getOrigin()).length2();
  return getDispatchInfo().m_useContinuous && body.getCcdSquareMotionThreshold() != 0 &&
         body.getCcdSquareMotionThreshold() < squareMotion;
}

void IslandWorld::listSweeping() {
  sweeping_.clear();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++)
    if (motion_[i] == Motion::kSweeps) sweeping_.push_back(i);
}

// Besides Bullet's damping and prediction, this loop does the per-body half of the predictive
// contacts that follow it in the step: their prediction is the one made here (nothing moves in
// between), so it tells already which bodies sweep.
// Bullet's loop over every object, on the pool: each kinematic body that is awake takes its
// velocity from its own move since the last step. A battle has tens of thousands of objects. The
// same loop gives each awake dynamic body its weight, which Bullet's step does in a walk of its own
// right after (applyGravity): a body's weight reads nothing a kinematic body's save writes.
void IslandWorld::saveKinematicState(btScalar timeStep) {
  BT_PROFILE("saveKinematicState");
  WorkerPool* workers = pool();
  dynamicNoted_ = false;
  gravityApplied_ = false;
  if (!workers) return btDiscreteDynamicsWorld::saveKinematicState(timeStep);
  // The same walk notes which objects are dynamic, for the islands later in the step (no object
  // comes, goes or changes kind within it).
  const int objects = m_collisionObjects.size(), moving = m_nonStaticRigidBodies.size();
  const int joints = m_constraints.size();
  dynamic_.resize(objects);
  jointLinks_.resize(joints);
  workers->forEach(std::max({objects, moving, joints}), kBodiesPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      if (i < moving && m_nonStaticRigidBodies[i]->isActive()) m_nonStaticRigidBodies[i]->applyGravity();
      if (i < joints) jointLinks_[i] = islandLinkOf(*m_constraints[i]);
      if (i >= objects) continue;
      dynamic_[i] = !m_collisionObjects[i]->isStaticOrKinematicObject();
      btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
      if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
        body->saveKinematicState(timeStep);
    }
  });
  dynamicNoted_ = true;
  gravityApplied_ = true;
}

void IslandWorld::applyGravity() {
  if (!std::exchange(gravityApplied_, false)) btDiscreteDynamicsWorld::applyGravity();
}

// Bullet hands each awake body's pose to its motion state after the step and then clears every
// body's forces, two walks over every moving body. A world of ours gives its bodies no motion
// state, so the first walk only reads: it is put off to the second, on the pool, which clears the
// forces and finds whether any body has a motion state to be told (telling reads no force). If
// one has, Bullet's own walk tells them after. A step of several substeps tells them once, the
// poses of its end: what a frame draws from.
void IslandWorld::synchronizeMotionStates() {
  if (!pool() || m_synchronizeAllMotionStates) return btDiscreteDynamicsWorld::synchronizeMotionStates();
  syncPending_ = true;
}

void IslandWorld::clearForces() {
  WorkerPool* workers = pool();
  if (!workers) {
    if (std::exchange(syncPending_, false)) btDiscreteDynamicsWorld::synchronizeMotionStates();
    return btDiscreteDynamicsWorld::clearForces();
  }
  std::atomic<bool> anyToTell{false};
  workers->forEach(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [&](int begin, int end) {
    bool toTell = false;
    for (int i = begin; i < end; i++) {
      btRigidBody& body = *m_nonStaticRigidBodies[i];
      toTell |= body.isActive() && body.getMotionState() && !body.isStaticOrKinematicObject();
      body.clearForces();
    }
    if (toTell) anyToTell.store(true, std::memory_order_relaxed);
  });
  if (std::exchange(syncPending_, false) && anyToTell.load()) btDiscreteDynamicsWorld::synchronizeMotionStates();
}

void IslandWorld::predictUnconstraintMotion(btScalar timeStep) {
  WorkerPool* workers = pool();
  sweepsPlanned_ = false;
  if (!workers) return btDiscreteDynamicsWorld::predictUnconstraintMotion(timeStep);
  BT_PROFILE("predictUnconstraintMotion");
  motion_.resize(m_nonStaticRigidBodies.size());
  workers->forEach(m_nonStaticRigidBodies.size(), kBodiesPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      btRigidBody& body = *m_nonStaticRigidBodies[i];
      body.setHitFraction(1);
      motion_[i] = Motion::kNone;
      if (body.isStaticOrKinematicObject()) continue;
      body.applyDamping(timeStep);
      body.predictIntegratedTransform(timeStep, body.getInterpolationWorldTransform());
      if (moves(body) && sweeps(body, body.getInterpolationWorldTransform())) motion_[i] = Motion::kSweeps;
    }
  });
  listSweeping();
  sweepsPlanned_ = true;
}

void IslandWorld::createPredictiveContacts(btScalar timeStep) {
  if (!std::exchange(sweepsPlanned_, false)) {
    const OnlyStillShown sweepStillOnly(stillSweeps_);
    return btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
  }
  BT_PROFILE("createPredictiveContacts");
  releasePredictiveContacts();
  // Nothing moves here: the sweeps need their turn only for the manifolds' order (the bodies').
  const OnlyStillShown sweepStillOnly(stillSweeps_);
  if (sweepsOnPool_) return predictiveSweepsOnPool(*workers_);
  sweptBodies_.clear();
  for (int order : sweeping_) sweptBodies_.push_back(m_nonStaticRigidBodies[order]);
  if (!sweptBodies_.empty()) createPredictiveContactsInternal(sweptBodies_.data(), sweptBodies_.size(), timeStep);
}

// Bullet's predictive contacts, the sweeps on the pool: each finds its first hit along the motion
// predicted for the step; then a contact is made for each hit, in the bodies' order.
void IslandWorld::predictiveSweepsOnPool(WorkerPool& workers) {
  hits_.resize(sweeping_.size());
  workers.forEach(static_cast<int>(sweeping_.size()), 1, [&](int begin, int end) {
    for (int k = begin; k < end; k++) {
      btRigidBody& body = *m_nonStaticRigidBodies[sweeping_[k]];
      const btTransform& predicted = body.getInterpolationWorldTransform();
      hits_[k].object = nullptr;
      if (!body.getCollisionShape()->isConvex()) continue;
      InOrderSweep sweep(*this, body, sweeping_[k], InOrderSweep::Turns::kNoneMoved, predicted.getOrigin());
      btSphereShape sphere(body.getCcdSweptSphereRadius());
      convexSweepTest(&sphere, body.getWorldTransform(), btTransform(body.getWorldTransform().getBasis(), predicted.getOrigin()),
                      sweep);
      if (!sweep.hasHit() || sweep.m_closestHitFraction >= 1) continue;
      hits_[k] = {sweep.m_hitCollisionObject, sweep.m_closestHitFraction, sweep.m_hitNormalWorld};
    }
  });
  for (int k = 0; k < static_cast<int>(sweeping_.size()); k++)
    if (hits_[k].object) addPredictiveContact(*m_nonStaticRigidBodies[sweeping_[k]], hits_[k]);
}

// A contact point where the body's swept sphere first meets the object, as Bullet makes it.
void IslandWorld::addPredictiveContact(btRigidBody& body, const PredictiveHit& hit) {
  const btVector3& from = body.getWorldTransform().getOrigin();
  const btVector3 toHit = (body.getInterpolationWorldTransform().getOrigin() - from) * hit.fraction;
  const btScalar distance = toHit.dot(-hit.normal);
  btPersistentManifold* manifold = m_dispatcher1->getNewManifold(&body, hit.object);
  m_predictiveManifolds.push_back(manifold);
  const btVector3 onB = from + toHit;
  const btVector3 localOnB = hit.object->getWorldTransform().inverse() * onB;
  const btManifoldPoint point(btVector3(0, 0, 0), localOnB, hit.normal, distance);
  btManifoldPoint& added = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
  added.m_combinedRestitution = 0;
  added.m_combinedFriction = gCalculateCombinedFrictionCallback(&body, hit.object);
  added.m_positionWorldOnA = from;
  added.m_positionWorldOnB = onB;
}

bool IslandWorld::seenInTurn(int other, int order, bool hide) {
  const bool movedEarly = motion_[other] == Motion::kMoved && other > order;
  const bool movesLate = motion_[other] == Motion::kSweeps && other < order;
  if (movedEarly && hide) {
    m_nonStaticRigidBodies[other]->getWorldTransform() = from_[other];
    motion_[other] = Motion::kHidden;
    hidden_.push_back(other);
    return true;
  }
  return !movedEarly && !movesLate;
}

void IslandWorld::unhide() {
  for (int order : hidden_) {
    m_nonStaticRigidBodies[order]->getWorldTransform() = predicted_[order];
    motion_[order] = Motion::kMoved;
  }
  hidden_.clear();
}

// Bullet's motion clamping: a sphere of the body's swept radius, turned as the body stands, swept
// along the motion; on a hit the body moves only as far as the hit and keeps a hit fraction of 0.
bool IslandWorld::sweepEnd(int k, btScalar timeStep, bool inTurn) {
  const int order = sweeping_[k];
  btRigidBody& body = *m_nonStaticRigidBodies[order];
  SweptEnd& end = ends_[k];
  end.to = predicted_[order];
  end.hit = false;
  if (!body.getCollisionShape()->isConvex()) return true;
  InOrderSweep sweep(*this, body, order, inTurn ? InOrderSweep::Turns::kHide : InOrderSweep::Turns::kNote,
                     end.to.getOrigin());
  btSphereShape sphere(body.getCcdSweptSphereRadius());
  const btTransform along(body.getWorldTransform().getBasis(), end.to.getOrigin());
  convexSweepTest(&sphere, body.getWorldTransform(), along, sweep);
  if (sweep.hasHit() && sweep.m_closestHitFraction < 1) {
    body.predictIntegratedTransform(timeStep * sweep.m_closestHitFraction, end.to);
    end.hit = true;
  }
  return !sweep.sawOutOfTurn();
}

void IslandWorld::endSwept(int k) {
  const int order = sweeping_[k];
  btRigidBody& body = *m_nonStaticRigidBodies[order];
  if (ends_[k].hit) body.setHitFraction(0);
  body.proceedToTransform(ends_[k].to);
  motion_[order] = Motion::kMoved;
}

// The sweeps on the pool, each against the world as the loop before left it; kept only if none of
// them met a body out of its turn.
bool IslandWorld::sweepOnPool(WorkerPool& workers, btScalar timeStep) {
  std::atomic<bool> allInTurn{true};
  workers.forEach(static_cast<int>(sweeping_.size()), 1, [&](int begin, int end) {
    for (int k = begin; k < end; k++)
      if (!sweepEnd(k, timeStep, false)) allInTurn.store(false, std::memory_order_relaxed);
  });
  if (!allInTurn.load()) return false;
  for (int k = 0; k < static_cast<int>(sweeping_.size()); k++) endSwept(k);
  return true;
}

void IslandWorld::integrateTransforms(btScalar timeStep) {
  WorkerPool* workers = pool();
  // Bullet's restitution pass after the motion reads the predictive manifolds: left to Bullet.
  if (!workers || m_applySpeculativeContactRestitution) {
    const OnlyStillShown sweepStillOnly(stillSweeps_);
    return btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  }
  BT_PROFILE("integrateTransforms");
  const int count = m_nonStaticRigidBodies.size();
  predicted_.resize(count);
  from_.resize(count);
  motion_.resize(count);
  orderOf_.assign(getNumCollisionObjects(), -1);
  // Every body that does not sweep moves at once; the sweeping ones wait for their turn.
  workers->forEach(count, kBodiesPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      btRigidBody& body = *m_nonStaticRigidBodies[i];
      body.setHitFraction(1);
      motion_[i] = Motion::kNone;
      if (!moves(body)) continue;
      body.predictIntegratedTransform(timeStep, predicted_[i]);
      orderOf_[body.getWorldArrayIndex()] = i;
      if (sweeps(body, predicted_[i])) {
        motion_[i] = Motion::kSweeps;
        continue;
      }
      from_[i] = body.getWorldTransform();
      body.proceedToTransform(predicted_[i]);
      motion_[i] = Motion::kMoved;
    }
  });
  listSweeping();
  ends_.resize(sweeping_.size());
  const OnlyStillShown sweepStillOnly(stillSweeps_);
  if (!sweepsOnPool_ || !sweepOnPool(*workers, timeStep)) sweepInTurn(timeStep);
}

void IslandWorld::sweepInTurn(btScalar timeStep) {
  BT_PROFILE("CCD motion clamping");
  for (int k = 0; k < static_cast<int>(sweeping_.size()); k++) {
    sweepEnd(k, timeStep, true);
    endSwept(k);
  }
}

// ---- islands ----------------------------------------------------------------------------------

// Bullet's union-find with its path compression: a union links the root of the first side under
// the root of the second, so that each island's root is the one Bullet's unions give it.
int IslandWorld::findIsland(int object) {
  while (object != islandParent_[object]) object = islandParent_[object] = islandParent_[islandParent_[object]];
  return object;
}

void IslandWorld::uniteIslands(const btCollisionObject& a, const btCollisionObject& b) {
  uniteIslands(a.getWorldArrayIndex(), b.getWorldArrayIndex());
}

void IslandWorld::uniteIslands(int a, int b) {
  const int x = findIsland(a), y = findIsland(b);
  if (x != y) islandParent_[x] = y;
}

// The two objects a joint unites into one island, by world array index: none (-1) if it is off or
// holds a static or kinematic body, kJointOutOfWorld if a body of it has left the world (removed
// before its joint): Bullet's own walk then reads the tag the body kept.
IslandLink IslandWorld::islandLinkOf(const btTypedConstraint& joint) {
  const btRigidBody& a = joint.getRigidBodyA();
  const btRigidBody& b = joint.getRigidBodyB();
  if (!joint.isEnabled() || a.isStaticOrKinematicObject() || b.isStaticOrKinematicObject()) return {};
  if (a.getWorldArrayIndex() < 0 || b.getWorldArrayIndex() < 0) return {kJointOutOfWorld, kJointOutOfWorld};
  return {a.getWorldArrayIndex(), b.getWorldArrayIndex()};
}

// Bullet's calculateSimulationIslands, to the same tags and the same union-find: see the header.
void IslandWorld::calculateSimulationIslands() {
  if (!pool()) return btDiscreteDynamicsWorld::calculateSimulationIslands();
  BT_PROFILE("calculateSimulationIslands");
  btCollisionObjectArray& objects = getCollisionObjectArray();
  const int count = objects.size();
  islandsNoted_ = false;
  const bool noted = std::exchange(dynamicNoted_, false);
  if (!noted || static_cast<int>(dynamic_.size()) != count) {
    dynamic_.resize(count);
    for (int i = 0; i < count; i++) dynamic_[i] = !objects[i]->isStaticOrKinematicObject();
  }
  // Bullet's numbering of the dynamic objects, then its unions in its order: pairs, predictive
  // contacts, joints.
  tagOf_.resize(count);
  islandParent_.resize(count);
  int dynamicCount = 0;
  for (int i = 0; i < count; i++) {
    tagOf_[i] = dynamic_[i] ? dynamicCount++ : -1;
    islandParent_[i] = i;
  }
  btOverlappingPairCache& pairCache = *getPairCache();
  const int pairs = pairCache.getNumOverlappingPairs();
  auto* parallel = dynamic_cast<ParallelDispatcher*>(getDispatcher());
  const IslandLink* links = parallel && pairs > 0 ? parallel->islandLinksOf(pairCache.getOverlappingPairArray()) : nullptr;
  const btBroadphasePair* pairArray = pairCache.getOverlappingPairArrayPtr();
  for (int i = 0; i < pairs; i++) {
    const IslandLink link = links ? links[i] : islandLinkOfPair(pairArray[i]);
    if (link.a >= 0) uniteIslands(link.a, link.b);
  }
  for (int i = 0; i < m_predictiveManifolds.size(); i++) {
    const btCollisionObject* a = m_predictiveManifolds[i]->getBody0();
    const btCollisionObject* b = m_predictiveManifolds[i]->getBody1();
    if (a && b && !a->isStaticOrKinematicObject() && !b->isStaticOrKinematicObject()) uniteIslands(*a, *b);
  }
  // What each joint unites was noted at the step's start (nothing since changed a joint or a
  // body's kind); the unions go in the joints' order.
  const int joints = m_constraints.size();
  if (!noted || static_cast<int>(jointLinks_.size()) != joints) {
    jointLinks_.resize(joints);
    for (int i = 0; i < joints; i++) jointLinks_[i] = islandLinkOf(*m_constraints[i]);
  }
  for (int i = 0; i < joints; i++) {
    const IslandLink link = jointLinks_[i];
    if (link.a == kJointOutOfWorld) return btDiscreteDynamicsWorld::calculateSimulationIslands();
    if (link.a >= 0) uniteIslands(link.a, link.b);
  }
  tagIslands(dynamicCount);
}

// Each object's island is its root's number; each union-find element holds that (as Bullet's
// sorting reads it) and the object's place in the world (as Bullet leaves it). The objects are told
// theirs on the pool, in a walk that notes what solveConstraints reads of them.
void IslandWorld::tagIslands(int dynamicCount) {
  const int count = m_collisionObjects.size();
  const int joints = m_constraints.size();
  islandOfObject_.resize(count);
  for (int i = 0; i < count; i++) islandOfObject_[i] = dynamic_[i] ? tagOf_[findIsland(i)] : -1;
  stateOf_.resize(count);
  solverSlotOf_.resize(count);
  // The same walk notes what the islands' walks ask of every manifold and joint.
  const int manifolds = m_dispatcher1->getNumManifolds();
  manifoldNotes_.resize(manifolds);
  jointKeys_.resize(joints);
  jointSlots_.resize(joints);
  pool()->forEach(std::max({count, manifolds, joints}), kBodiesPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      if (i < count) tagObject(i);
      if (i < manifolds) manifoldNotes_[i] = noteManifold(*m_dispatcher1->getManifoldByIndexInternal(i));
      if (i < joints) noteJoint(i);
    }
  });
  btUnionFind& unionFind = getSimulationIslandManager()->getUnionFind();
  unionFind.allocate(dynamicCount);
  islandAwake_.assign(dynamicCount, 0);
  islandStart_.assign(dynamicCount + 1, 0);
  for (int i = 0; i < count; i++) {
    const int island = islandOfObject_[i];
    if (island < 0) continue;
    btElement& element = unionFind.getElement(tagOf_[i]);
    element.m_id = island;
    element.m_sz = i;
    if (stateOf_[i] == ACTIVE_TAG || stateOf_[i] == DISABLE_DEACTIVATION) islandAwake_[island] = 1;
    islandStart_[island + 1]++;
  }
  noteIslandBodies(dynamicCount);
}

// Bullet's tags of the object: its island (none unless dynamic) and no solver body yet; its hit
// fraction reset. For the islands' walks its activation state and solver slot are noted.
void IslandWorld::tagObject(int object) {
  btCollisionObject& o = *m_collisionObjects[object];
  const int island = islandOfObject_[object];
  o.setHitFraction(1);
  o.setIslandTag(island);
  o.setCompanionId(island >= 0 ? -1 : -2);
  if (island < 0) return;
  stateOf_[object] = static_cast<uint8_t>(o.getActivationState());
  solverSlotOf_[object] = SolverBatches::solverSlotOf(o);
}

// Each island's bodies together, islands by number, bodies in the world's order. Bullet's sort of
// its union-find leaves an island's bodies in another order, but the solver's result does not
// depend on it: each body it is handed is set up, moved and written back alone.
// `dynamicCount` bounds the islands' numbers and is the number of bodies listed.
void IslandWorld::noteIslandBodies(int dynamicCount) {
  for (int k = 0; k < dynamicCount; k++) islandStart_[k + 1] += islandStart_[k];
  cursor_.assign(islandStart_.begin(), islandStart_.end() - 1);
  islandBodies_.resize(dynamicCount);
  islandBodySlots_.resize(dynamicCount);
  btCollisionObjectArray& objects = getCollisionObjectArray();
  for (int i = 0; i < objects.size(); i++) {
    if (islandOfObject_[i] < 0) continue;
    const int place = cursor_[islandOfObject_[i]]++;
    islandBodies_[place] = objects[i];
    islandBodySlots_[place] = solverSlotOf_[i];
  }
  islandWoken_.assign(dynamicCount, 0);
  islandCount_ = dynamicCount;
  islandsNoted_ = true;
}

// ---- Bullet's buildIslands and processIslands, on what the islands noted ------------------------
//
// Bullet's buildIslands puts an island to sleep when none of its bodies is awake (wakes its sleeping
// bodies to wanting to sleep otherwise); then, manifold by manifold, it lets an awake kinematic body
// wake what it touches, and keeps the manifolds with an awake body and a response for the solver.
// Its processIslands sorts those by island (its quicksort) and hands each island that has an active
// body to the callback, with its manifolds. Here the reads of every body and manifold were made on
// the pool when the objects were tagged (nothing in that walk writes a body's sleep), and the
// walks go over the compact notes in Bullet's order, reading a body again only after a kinematic
// contact woke a sleeping one, since that may let a later manifold through.

namespace {

enum ManifoldFlag : uint8_t {
  kFirstSleeps = 1,    // its first body slept before the islands' sleep was settled
  kSecondSleeps = 2,   // the same of the second
  kResponds = 4,       // the dispatcher wants a response between its bodies
  kFirstWakes = 8,     // its first body is kinematic, awake and responds: it wakes the second
  kSecondWakes = 16,   // the same the other way
  kTouching = 32,      // it has contact points
};

}  // namespace

// The object's island tag, from the notes where it has a place in the world: they are compact.
int IslandWorld::islandTagOf(const btCollisionObject& object) const {
  const int index = object.getWorldArrayIndex();
  return index >= 0 ? islandOfObject_[index] : object.getIslandTag();
}

// Whether the object at the world index sleeps once Bullet's buildIslands settled the sleep of its
// island. Static and kinematic objects (and those out of the world) are in no island: their sleep
// is their own, as noted.
bool IslandWorld::sleepsAfterIslandsSettle(int index, bool sleepsItself) const {
  if (index < 0 || islandOfObject_[index] < 0) return sleepsItself;
  if (islandAwake_[islandOfObject_[index]]) return false;
  const int state = stateOf_[index];
  return state != DISABLE_DEACTIVATION && state != DISABLE_SIMULATION;
}

// Bullet's settling of each island's sleep, from the noted states: only the bodies whose state it
// changes are written, the few of the islands that fall asleep or wake this step.
void IslandWorld::settleIslands() {
  for (int i = 0; i < static_cast<int>(islandOfObject_.size()); i++) {
    const int island = islandOfObject_[i];
    if (island < 0) continue;
    btCollisionObject& body = *m_collisionObjects[i];
    if (!islandAwake_[island]) {
      if (stateOf_[i] != ISLAND_SLEEPING) body.setActivationState(ISLAND_SLEEPING);
    } else if (stateOf_[i] == ISLAND_SLEEPING) {
      body.setActivationState(WANTS_DEACTIVATION);
      body.setDeactivationTime(0);
    }
  }
}

IslandWorld::ManifoldNote IslandWorld::noteManifold(const btPersistentManifold& manifold) const {
  const btCollisionObject& a = *manifold.getBody0();
  const btCollisionObject& b = *manifold.getBody1();
  ManifoldNote note;
  note.first = a.getWorldArrayIndex();
  note.second = b.getWorldArrayIndex();
  note.island = islandTagOf(a) >= 0 ? islandTagOf(a) : islandTagOf(b);
  // Nothing writes a body's sleep in this walk; a kinematic body is in no island.
  const bool aSleeps = a.getActivationState() == ISLAND_SLEEPING, bSleeps = b.getActivationState() == ISLAND_SLEEPING;
  if (aSleeps) note.flags |= kFirstSleeps;
  if (bSleeps) note.flags |= kSecondSleeps;
  if (a.isKinematicObject() && !aSleeps && a.hasContactResponse()) note.flags |= kFirstWakes;
  if (b.isKinematicObject() && !bSleeps && b.hasContactResponse()) note.flags |= kSecondWakes;
  if (m_dispatcher1->needsResponse(&a, &b)) note.flags |= kResponds;
  if (manifold.getNumContacts() > 0) note.flags |= kTouching;
  note.slots = {SolverBatches::solverSlotOf(a), SolverBatches::solverSlotOf(b)};
  return note;
}

// Wakes the object as Bullet's buildIslands does; whether it slept (then its island is active).
bool IslandWorld::wakeNoting(const btCollisionObject& object) {
  const bool slept = object.getActivationState() == ISLAND_SLEEPING;
  object.activate();
  if (!slept || object.getActivationState() == ISLAND_SLEEPING) return false;
  const int index = object.getWorldArrayIndex();
  if (index >= 0 && islandOfObject_[index] >= 0) islandWoken_[islandOfObject_[index]] = 1;
  return true;
}

// Bullet's walk over the manifolds, in their order, on the notes: the wakes, and the keys of the
// manifolds kept. A manifold whose bodies both slept has no awake kinematic body, so it wakes
// nothing; it is kept only if a body of it was woken earlier in the walk.
int IslandWorld::noteManifolds() {
  manifoldKeys_.clear();
  bool anyWoken = false;
  for (int m = 0; m < static_cast<int>(manifoldNotes_.size()); m++) {
    const ManifoldNote note = manifoldNotes_[m];
    const bool awake = !sleepsAfterIslandsSettle(note.first, note.flags & kFirstSleeps) ||
                       !sleepsAfterIslandsSettle(note.second, note.flags & kSecondSleeps);
    if (!awake) {
      if (!anyWoken) continue;
      const btPersistentManifold& manifold = *m_dispatcher1->getManifoldByIndexInternal(m);
      if (manifold.getBody0()->getActivationState() == ISLAND_SLEEPING &&
          manifold.getBody1()->getActivationState() == ISLAND_SLEEPING)
        continue;
    } else if (note.flags & (kFirstWakes | kSecondWakes)) {
      const btPersistentManifold& manifold = *m_dispatcher1->getManifoldByIndexInternal(m);
      if (note.flags & kFirstWakes) anyWoken |= wakeNoting(*manifold.getBody1());
      if (note.flags & kSecondWakes) anyWoken |= wakeNoting(*manifold.getBody0());
    }
    if (note.flags & kResponds) manifoldKeys_.push_back({note.island, m});
  }
  return static_cast<int>(manifoldKeys_.size());
}

void IslandWorld::noteJoint(int joint) {
  const btTypedConstraint& constraint = *m_constraints[joint];
  const int a = islandTagOf(constraint.getRigidBodyA());
  jointKeys_[joint] = {a >= 0 ? a : islandTagOf(constraint.getRigidBodyB()), joint};
  jointSlots_[joint] = {SolverBatches::solverSlotOf(constraint.getRigidBodyA()),
                        SolverBatches::solverSlotOf(constraint.getRigidBodyB())};
}

void IslandWorld::buildAndProcessNotedIslands(WorkerPool& workers, btContactSolverInfo& info) {
  int kept = 0;
  {
    BT_PROFILE("buildIslands");
    settleIslands();
    kept = noteManifolds();
  }
  BT_PROFILE("processIslands");
  sortLikeBullet({{manifoldKeys_.data(), kept}, {jointKeys_.data(), static_cast<int>(jointKeys_.size())}}, &workers);
  walkNotedIslands(info, kept);
}

void IslandWorld::walkNotedIslands(btContactSolverInfo& info, int kept) {
  islandManifolds_.resize(kept);
  for (int k = 0; k < kept; k++)
    islandManifolds_[k] = m_dispatcher1->getManifoldByIndexInternal(manifoldKeys_[k].index);
  const int joints = static_cast<int>(jointKeys_.size());
  m_sortedConstraints.resize(joints);
  sortedIslands_.resize(joints);
  sortedJointSlots_.resize(joints);
  for (int k = 0; k < joints; k++) {
    m_sortedConstraints[k] = m_constraints[jointKeys_[k].index];
    sortedIslands_[k] = jointKeys_[k].island;
    sortedJointSlots_[k] = jointSlots_[jointKeys_[k].index];
  }
  BatchingCallback callback(info, m_sortedConstraints, sortedIslands_, batches_);
  // Bullet's walk: the islands by number, each taking the run of manifolds at the front if its own.
  int next = 0;
  for (int island = 0; island < islandCount_; island++) {
    const int first = islandStart_[island], bodies = islandStart_[island + 1] - first;
    if (bodies == 0) continue;
    int run = 0;
    while (next + run < kept && manifoldKeys_[next + run].island == island) run++;
    if (islandAwake_[island] || islandWoken_[island]) {
      touching_.clear();
      touchingSlots_.clear();
      for (int k = next; k < next + run; k++) {
        const ManifoldNote& note = manifoldNotes_[manifoldKeys_[k].index];
        if (!(note.flags & kTouching)) continue;
        touching_.push_back(islandManifolds_[k]);
        touchingSlots_.push_back(note.slots);
      }
      const auto [firstJoint, numJoints] = callback.jointsOf(island);
      const BatchingCallback::Slots slots{islandBodySlots_.data() + first, touchingSlots_,
                                          sortedJointSlots_.data() + (firstJoint - callback.firstJoint())};
      callback.addIsland(islandBodies_.data() + first, bodies, run, touching_, firstJoint, numJoints, &slots);
    }
    next += run;
  }
}

}  // namespace bs::physics::detail
