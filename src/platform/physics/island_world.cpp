#include "platform/physics/detail/island_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>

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

// Collects islands into batches of at least the solver's minimum batch size and solves each batch
// as one group, as Bullet's own island callback does.
class BatchingCallback : public btSimulationIslandManager::IslandCallback {
 public:
  BatchingCallback(btContactSolverInfo& info, btConstraintSolver& solver, btDispatcher& dispatcher,
                   btIDebugDraw* debugDraw, btAlignedObjectArray<btTypedConstraint*>& sorted)
      : info_(info), solver_(solver), dispatcher_(dispatcher), debugDraw_(debugDraw), sorted_(sorted) {}

  void processIsland(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                     int islandId) override {
    btTypedConstraint** all = sorted_.size() ? &sorted_[0] : nullptr;
    if (islandId < 0) {
      solver_.solveGroup(bodies, numBodies, manifolds, numManifolds, all, sorted_.size(), info_, debugDraw_, &dispatcher_);
      return;
    }
    btTypedConstraint** end = all + sorted_.size();
    btTypedConstraint** first =
        std::lower_bound(all, end, islandId, [](const btTypedConstraint* c, int id) { return islandOf(c) < id; });
    btTypedConstraint** last =
        std::upper_bound(first, end, islandId, [](int id, const btTypedConstraint* c) { return id < islandOf(c); });
    const int joints = static_cast<int>(last - first);
    if (info_.m_minimumSolverBatchSize <= 1) {
      solver_.solveGroup(bodies, numBodies, manifolds, numManifolds, joints ? first : nullptr, joints, info_, debugDraw_,
                         &dispatcher_);
      return;
    }
    for (int i = 0; i < numBodies; i++) bodies_.push_back(bodies[i]);
    for (int i = 0; i < numManifolds; i++) manifolds_.push_back(manifolds[i]);
    for (btTypedConstraint** c = first; c != last; ++c) joints_.push_back(*c);
    if (joints_.size() + manifolds_.size() > info_.m_minimumSolverBatchSize) flush();
  }

  void flush() {
    solver_.solveGroup(bodies_.size() ? &bodies_[0] : nullptr, bodies_.size(),
                       manifolds_.size() ? &manifolds_[0] : nullptr, manifolds_.size(),
                       joints_.size() ? &joints_[0] : nullptr, joints_.size(), info_, debugDraw_, &dispatcher_);
    bodies_.resize(0);
    manifolds_.resize(0);
    joints_.resize(0);
  }

 private:
  btContactSolverInfo& info_;
  btConstraintSolver& solver_;
  btDispatcher& dispatcher_;
  btIDebugDraw* debugDraw_;
  btAlignedObjectArray<btTypedConstraint*>& sorted_;
  btAlignedObjectArray<btCollisionObject*> bodies_;
  btAlignedObjectArray<btPersistentManifold*> manifolds_;
  btAlignedObjectArray<btTypedConstraint*> joints_;
};

}  // namespace

void IslandWorld::solveConstraints(btContactSolverInfo& solverInfo) {
  m_sortedConstraints.resize(m_constraints.size());
  for (int i = 0; i < m_constraints.size(); i++) m_sortedConstraints[i] = m_constraints[i];
  // Bullet's own sort, so that the joints within an island come in the same order as before.
  m_sortedConstraints.quickSort(ByIsland());
  btCollisionWorld& collision = *getCollisionWorld();
  BatchingCallback callback(solverInfo, *m_constraintSolver, *collision.getDispatcher(), getDebugDrawer(),
                            m_sortedConstraints);
  m_constraintSolver->prepareSolve(collision.getNumCollisionObjects(), collision.getDispatcher()->getNumManifolds());
  m_islandManager->buildAndProcessIslands(collision.getDispatcher(), &collision, &callback);
  callback.flush();
  m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

namespace {

// The broadphase keeps moving boxes in one tree (set 0) and still ones in another (set 1); a
// sweep walks both. While this lives the moving tree reads as empty. Nothing else reads the tree
// during the two phases that sweep: boxes are set before them and pairs found before them.
class MovingTreeHidden {
 public:
  explicit MovingTreeHidden(btDbvtBroadphase& broadphase) : moving_(broadphase.m_sets[0]), root_(moving_.m_root) {
    moving_.m_root = nullptr;
  }
  ~MovingTreeHidden() { moving_.m_root = root_; }
  MovingTreeHidden(const MovingTreeHidden&) = delete;
  MovingTreeHidden& operator=(const MovingTreeHidden&) = delete;

 private:
  btDbvt& moving_;
  btDbvtNode* root_;
};

}  // namespace

void IslandWorld::integrateTransforms(btScalar timeStep) {
  const MovingTreeHidden sweepStillOnly(*tree_);
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
}

void IslandWorld::createPredictiveContacts(btScalar timeStep) {
  const MovingTreeHidden sweepStillOnly(*tree_);
  btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
}

}  // namespace bs::physics::detail
