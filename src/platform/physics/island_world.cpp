#include "platform/physics/detail/island_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <atomic>
#include <typeinfo>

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

struct ByIsland {
  bool operator()(const btTypedConstraint* lhs, const btTypedConstraint* rhs) const {
    return islandOf(lhs) < islandOf(rhs);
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
                   SolverBatches& batches)
      : info_(info), sorted_(sorted), batches_(batches) {}

  void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                     int islandId) override {
    btTypedConstraint** all = sorted_.size() ? &sorted_[0] : nullptr;
    if (islandId < 0) {  // islands not split: everything is one batch
      batches_.add(bodies, numBodies, manifolds, numManifolds, all, sorted_.size());
      batches_.close();
      return;
    }
    btTypedConstraint** end = all + sorted_.size();
    btTypedConstraint** first =
        std::lower_bound(all, end, islandId, [](const btTypedConstraint* c, int id) { return islandOf(c) < id; });
    btTypedConstraint** last =
        std::upper_bound(first, end, islandId, [](int id, const btTypedConstraint* c) { return id < islandOf(c); });
    const int joints = static_cast<int>(last - first);
    // An island big enough to be a batch alone is one: gathered with the small ones before it, it
    // would make the longest batch longer still, and the pool waits for the longest.
    if (numManifolds + joints > info_.m_minimumSolverBatchSize) batches_.close();
    // A manifold without points gives the solver nothing to solve, but it would still take a
    // solver body for a kinematic body it names, and so tie its batch to others for nothing.
    touching_.clear();
    for (int i = 0; i < numManifolds; i++)
      if (manifolds[i]->getNumContacts() > 0) touching_.push_back(manifolds[i]);
    batches_.add(bodies, numBodies, touching_.data(), static_cast<int>(touching_.size()), first, joints);
    if (info_.m_minimumSolverBatchSize <= 1 || batches_.openRows() > info_.m_minimumSolverBatchSize) batches_.close();
  }

 private:
  const btContactSolverInfo& info_;
  btAlignedObjectArray<btTypedConstraint*>& sorted_;
  SolverBatches& batches_;
  std::vector<btPersistentManifold*> touching_;
};

}  // namespace

// ---- SolverBatches ----------------------------------------------------------------------------

void SolverBatches::clear() {
  bodies_.clear();
  manifolds_.clear();
  joints_.clear();
  batches_.clear();
  open_ = Batch{};
}

void SolverBatches::add(btCollisionObject* const* bodies, int numBodies, btPersistentManifold* const* manifolds,
                        int numManifolds, btTypedConstraint* const* joints, int numJoints) {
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

void SolverBatches::meet(const btCollisionObject& object, int batch) {
  if (!hasSolverBody(object)) return;
  int& last = lastBatchOf_[object.getWorldArrayIndex()];
  if (last < 0) {
    touched_.push_back(object.getWorldArrayIndex());
  } else if (last != batch) {
    const int a = root(last), b = root(batch);
    parent_[std::max(a, b)] = std::min(a, b);
  }
  last = batch;
}

void SolverBatches::group(int objectCount) {
  const int count = static_cast<int>(batches_.size());
  parent_.resize(count);
  for (int b = 0; b < count; b++) parent_[b] = b;
  if (static_cast<int>(lastBatchOf_.size()) < objectCount) lastBatchOf_.resize(objectCount, -1);
  for (int b = 0; b < count; b++) {
    const Batch& batch = batches_[b];
    for (int i = batch.firstBody; i < batch.endBody; i++) meet(*bodies_[i], b);
    for (int i = batch.firstManifold; i < batch.endManifold; i++) {
      meet(*manifolds_[i]->getBody0(), b);
      meet(*manifolds_[i]->getBody1(), b);
    }
    for (int i = batch.firstJoint; i < batch.endJoint; i++) {
      meet(joints_[i]->getRigidBodyA(), b);
      meet(joints_[i]->getRigidBodyB(), b);
    }
  }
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
  m_sortedConstraints.resize(m_constraints.size());
  for (int i = 0; i < m_constraints.size(); i++) m_sortedConstraints[i] = m_constraints[i];
  // Bullet's own sort, so that the joints within an island come in the same order as before.
  m_sortedConstraints.quickSort(ByIsland());
  btCollisionWorld& collision = *getCollisionWorld();
  batches_.clear();
  BatchingCallback callback(solverInfo, m_sortedConstraints, batches_);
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

void IslandWorld::integrateTransforms(btScalar timeStep) {
  const OnlyStillShown sweepStillOnly(stillSweeps_);
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
}

void IslandWorld::createPredictiveContacts(btScalar timeStep) {
  const OnlyStillShown sweepStillOnly(stillSweeps_);
  btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
}

}  // namespace bs::physics::detail
