#pragma once
// Bullet's dynamics world with two changes. First, how each island finds its joints. Bullet sorts the
// joints by island and then, for every island, scans the sorted list from the start for the
// island's first joint and on to the end to count them, which is islands × joints per step. A
// battle's ragdolls are mostly islands of their own (1 000 islands, 10 000 joints at 500 a side):
// that scan alone took an eighth of the step. Here each island's run is found by binary search;
// the islands, joints and batches handed to the solver are the same, in the same order, so the
// simulation is the same to the bit.
//
// Second, what a fast body's continuous-collision sweeps look at. Bullet sweeps each body that
// moves farther than its threshold in a step twice (once for predictive contacts, once to clamp
// its motion) against every object of the world. A ragdoll's muscles sweep so that a hard hit does
// not carry a forearm through the ground; in a melee hundreds of swinging limbs swept through
// thousands of moving muscles, and those meet each other in the discrete step anyway. The sweeps
// here look only at the broadphase's set of objects that stand still (the ground, walls, static
// props, sleeping bodies: what has not moved for two steps).
#include <btBulletDynamicsCommon.h>

namespace bs::physics::detail {

class IslandWorld : public btDiscreteDynamicsWorld {
 public:
  IslandWorld(btDispatcher* dispatcher, btDbvtBroadphase* broadphase, btConstraintSolver* solver,
              btCollisionConfiguration* configuration)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), tree_(broadphase) {}

 protected:
  void solveConstraints(btContactSolverInfo& solverInfo) override;
  void integrateTransforms(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;

 private:
  btDbvtBroadphase* tree_;
};

}  // namespace bs::physics::detail
