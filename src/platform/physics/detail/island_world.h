#pragma once
// Bullet's dynamics world with one change: how each island finds its joints. Bullet sorts the
// joints by island and then, for every island, scans the sorted list from the start for the
// island's first joint and on to the end to count them, which is islands × joints per step. A
// battle's ragdolls are mostly islands of their own (1 000 islands, 10 000 joints at 500 a side):
// that scan alone took an eighth of the step. Here each island's run is found by binary search;
// the islands, joints and batches handed to the solver are the same, in the same order, so the
// simulation is the same to the bit.
#include <btBulletDynamicsCommon.h>

namespace bs::physics::detail {

class IslandWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void solveConstraints(btContactSolverInfo& solverInfo) override;
};

}  // namespace bs::physics::detail
