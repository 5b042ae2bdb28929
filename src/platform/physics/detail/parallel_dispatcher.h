#pragma once
// Bullet's collision dispatcher with the narrowphase of the overlapping pairs spread over a worker
// pool. Debian's Bullet is built without threads, so its own multithreaded dispatcher runs
// serially and its pools take no locks; this one does the locking itself.
//
// The result is the serial dispatcher's to the bit, whatever the team: each pair's near callback
// touches only that pair's algorithm and manifolds, except for three shared things, handled so:
// - The manifold array. The island manager and the solver take manifolds in its order, which the
//   serial dispatcher sets by appending each new manifold and swapping the last into a released
//   one's place. During the parallel phase a thread only notes, under the current pair's index,
//   which manifolds it made and released; afterwards the notes are applied in pair order, so the
//   array comes out exactly as one thread would have left it.
// - The pools of manifolds and collision algorithms: taken under a lock. A mesh pair makes and
//   frees an algorithm per triangle it meets, so freed algorithms stay with their thread for its
//   next pair and go back to the pool after the phase. Which memory an object gets differs from
//   run to run; nothing reads its address.
// - Scratch space of the near callback: one per thread (scratch()).
// Bullet's global contact callbacks would run concurrently and out of order: while any is set the
// pairs run serially. With no pool or one thread Bullet's own serial path runs unchanged.
#include <btBulletDynamicsCommon.h>

#include <mutex>
#include <vector>

namespace bs {
class WorkerPool;
}

namespace bs::physics::detail {

// Two objects a pair unites into one simulation island (their world array indices), or none (-1).
struct IslandLink {
  int a = -1, b = -1;
};

// What Bullet's island manager unites for an overlapping pair: both objects, when both merge
// islands (dynamic and answering contacts).
inline IslandLink islandLinkOfPair(const btBroadphasePair& pair) {
  const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!a || !b || !a->mergesSimulationIslands() || !b->mergesSimulationIslands()) return {};
  return {a->getWorldArrayIndex(), b->getWorldArrayIndex()};
}

class ParallelDispatcher : public btCollisionDispatcher {
 public:
  explicit ParallelDispatcher(btCollisionConfiguration* configuration);

  // Null or one thread: the serial dispatcher. Read at every dispatch: the team may change.
  void setWorkers(WorkerPool* workers) { workers_ = workers; }

  // The calling thread's manifold array, for a near callback to fill and forget.
  btManifoldArray& scratch();

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;
  // Per pair of the last dispatch, in the pair array's order, what the island manager will unite
  // (both objects merge islands: dynamic and answering contacts). The pool's threads note it while
  // they hold the pair and its objects anyway; Bullet would walk every pair again for it. Null
  // unless the last dispatch ran on the pool over `pairs` as they still are.
  const IslandLink* islandLinksOf(const btBroadphasePairArray& pairs) const;

  // Frees the collision algorithms of pairs that ended, from the pool's threads (a battle ends a
  // few hundred pairs a step, each freeing its manifolds and child algorithms). Between the open
  // and the close a thread may free pairs of its own, each named by its place in the order one
  // thread would free them; the close leaves the manifold array as that one thread would have.
  // `threads`: the team that frees. False, and nothing opened, when the frees must stay on one
  // thread (a contact callback is set, or no team).
  bool openPairFrees(int threads);
  void freePairAlgorithm(btBroadphasePair& pair, int place);
  void closePairFrees();

  btPersistentManifold* getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1) override;
  void releaseManifold(btPersistentManifold* manifold) override;
  void* allocateCollisionAlgorithm(int size) override;
  void freeCollisionAlgorithm(void* ptr) override;

 private:
  // A manifold made or released while the pairs ran, under the pair's index in the pair array.
  struct ManifoldChange {
    int pair = 0;
    btPersistentManifold* manifold = nullptr;
    bool made = false;
  };
  // Each on a cache line of its own: the threads write theirs in every pair.
  struct alignas(64) ThreadState {
    int pair = 0;  // the pair this thread runs now
    std::vector<ManifoldChange> changes;
    std::vector<void*> freedAlgorithms;  // pool blocks, ready for this thread's next algorithm
    btManifoldArray scratch;
  };

  bool parallelDispatchPays(const btBroadphasePairArray& pairs, const btDispatcherInfo& info) const;
  void beginParallel(int threads);
  void endParallel();
  void runPairs(btBroadphasePairArray& pairs, const btDispatcherInfo& info, int threads);
  void applyManifoldChanges();
  void returnFreedAlgorithms();
  ThreadState& threadState();

  WorkerPool* workers_ = nullptr;
  bool parallel_ = false;  // set only between the parallel phase's start and end
  std::mutex poolMutex_;   // the manifold and algorithm pools, and the manifold array's end
  std::vector<ThreadState> threads_;
  std::vector<ManifoldChange> merged_;  // kept to spare an allocation per step
  std::vector<IslandLink> islandLinks_;
  const btBroadphasePair* linkedPairs_ = nullptr;  // the pair array islandLinks_ was noted for
  int linkedCount_ = 0;
};

}  // namespace bs::physics::detail
