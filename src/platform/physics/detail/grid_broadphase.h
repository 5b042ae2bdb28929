#pragma once
// A broadphase of our own in place of Bullet's tree. The tree files every moved box in one
// structure and searches its pairs at once, one box after another: in a big battle that was the
// biggest serial part of the step. Here a box is only stored when it is set (from any number of
// threads, each setting its own proxies), and the pairs are found once per step on the worker
// pool over a uniform grid in x-z, rebuilt from the boxes each step. A battle is flat and crowded:
// a grid cell holds a handful of limbs, where a tree's descent costs a dozen box tests per level.
//
// The pairs are exact: the cache holds precisely the pairs whose current boxes meet and pass the
// cache's filter (the tree keeps pairs of boxes grown by a margin until some steps after they
// part). What the pool finds is merged in proxy order, so the pair cache's array is the same on
// any number of threads.
#include <btBulletDynamicsCommon.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/physics/detail/island_world.h"

namespace bs {
class WorkerPool;
}

namespace bs::physics::detail {

class ParallelDispatcher;

// Bullet's hashed pair cache with a second way in for the grid's pair update. The search on the
// pool knows where each ended pair sits in the array and each new pair's hash, and that a new
// pair is absent and passes the filter: the update on the caller then neither reads the proxies
// again (the pool's threads wrote them last) nor looks a pair up. Both ways leave the array and
// the table exactly as Bullet's own removes and adds in the same order would.
class GridPairCache : public btHashedOverlappingPairCache {
 public:
  // The hash Bullet's cache files the pair of these unique ids under (before its mask).
  static unsigned pairKey(int lowerId, int higherId);
  static unsigned pairKey(const btBroadphasePair& pair) {
    return pairKey(pair.m_pProxy0->m_uniqueId, pair.m_pProxy1->m_uniqueId);
  }

  // Off while a ghost callback would want to hear of each pair: then only Bullet's own way.
  bool takesKnownPairs() const { return m_ghostPairCallback == nullptr; }
  // Removes the pairs at `places` (ascending, in the array as it is now) one after another, each
  // as removeOverlappingPair does; keys[i] is pairKey of the pair now at place i.
  void removeAt(const std::vector<int>& places, const std::vector<unsigned>& keys, btDispatcher* dispatcher);
  // Adds a pair that is not in the cache and passes its filter, lower unique id first.
  void addAbsent(btBroadphaseProxy* lower, btBroadphaseProxy* higher, unsigned key);

  // Bullet's own walk every pair through a virtual call each, as an object leaves the world
  // (twice: once to clean its pairs, once to remove them). These do the same in one tight loop,
  // in the same order.
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

 private:
  void unlink(int place, unsigned key);
  void removeOne(int place, unsigned key, unsigned lastKey, btDispatcher* dispatcher);
  std::vector<int> placeOf_, pairAt_;  // while removing: by place at the start, where it is now; and back
};

class GridBroadphase : public btBroadphaseInterface {
 public:
  // A cell's side in metres: a limb's box spans one or two, a body's box a handful.
  static constexpr float kDefaultCell = 1.5f;

  explicit GridBroadphase(float cellSize = kDefaultCell);
  ~GridBroadphase() override;
  GridBroadphase(const GridBroadphase&) = delete;
  GridBroadphase& operator=(const GridBroadphase&) = delete;

  // The threads that find the pairs; null finds them on the caller.
  void setWorkers(WorkerPool* workers) { workers_ = workers; }

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  // Safe from several threads at once, each for proxies of its own.
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;

  // Both queries visit each proxy whose box meets the ray (grown by the swept box) or the box once,
  // in proxy order, and change nothing: safe from several threads at once while no box is set.
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;

  void calculateOverlappingPairs(btDispatcher* dispatcher) override;

  GridPairCache* getOverlappingPairCache() override { return &pairs_; }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return &pairs_; }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void printStats() override {}

  // While set, the queries see only the proxies whose boxes were set neither since the last pair
  // update nor before it (what Bullet's tree keeps in its set of fixed boxes): static objects and
  // sleeping bodies.
  void setOnlyStill(bool onlyStill) { onlyStill_ = onlyStill; }

  // How many proxies the rebuild takes as one piece of work (the pairs do not depend on it).
  void setProxiesPerChunk(int proxies) { proxiesPerChunk_ = std::max(1, proxies); }

 private:
  struct Proxy : btBroadphaseProxy {
    uint32_t setAt = 0;          // the pair update count when the box was last set
    bool inUse = false;
    bool moved = false;  // set since the last pair update (in a thread's moved list)
    bool fresh = false;  // created since the last pair update: all its overlaps are new
    int index = 0;       // in proxies_
  };
  struct Range {
    int x0, z0, x1, z1;
  };
  // A run of proxies the rebuild takes as one piece of work: it files their boxes in the cells by
  // a counting sort whose piece of each cell lies after those of the runs before. So a cell lists
  // its proxies in proxy order however the runs are spread over the threads.
  struct ProxyChunk {
    int begin = 0, end = 0;  // in proxies_
    std::vector<int> cursor;  // per cell: how many of this run's boxes it holds, then where the next goes
  };
  // A proxy's box as a scan reads it: the cells hold these, so a cell is one run of memory.
  struct Box {
    enum : int { kInUse = 1, kMoved = 2, kFresh = 4, kBig = 8 };
    Box() = default;
    explicit Box(const Proxy& p);
    // As TestAabbAgainstAabb2: touching boxes meet. The three axes at once: a scan tests a box
    // against some forty others a step, and whether the next side parts is a coin toss for the
    // branch predictor, where one answer for all six is nearly always no.
    bool meets(const Box& o) const {
#if defined(__SSE2__)
      // Four floats from the lows and from the highs; the fourth lane (a high, the index) is left out.
      const __m128 lowUnderHigh = _mm_cmple_ps(_mm_loadu_ps(&minX), _mm_loadu_ps(&o.maxX));
      const __m128 highOverLow = _mm_cmpge_ps(_mm_loadu_ps(&maxX), _mm_loadu_ps(&o.minX));
      return (_mm_movemask_ps(_mm_and_ps(lowUnderHigh, highOverLow)) & 7) == 7;
#else
      return minX <= o.maxX && maxX >= o.minX && minY <= o.maxY && maxY >= o.minY && minZ <= o.maxZ && maxZ >= o.minZ;
#endif
    }
    bool filed() const { return (flags & (kInUse | kBig)) == kInUse; }
    float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    int index = 0;
    int flags = 0;
  };

  void storeBox(const Proxy& p);
  // A box as it was at the last pair update.
  const Box& before(const Box& box) const { return (box.flags & Box::kMoved) ? prev_[static_cast<size_t>(box.index)] : box; }
  bool still(const Proxy& p) const { return p.setAt + 2 <= updates_; }
  void markMoved(Proxy& p);
  void sizeMovedLists();
  Range cellsOf(const btVector3& aabbMin, const btVector3& aabbMax) const;
  Range cellsOf(const Box& box) const;
  Range cellsOf(float minX, float minZ, float maxX, float maxZ) const;
  int cellOf(float x, float z) const;
  void rebuild();
  void countChunk(ProxyChunk& chunk);
  void fileChunk(ProxyChunk& chunk);
  void clearMovedLists();
  // A pair a moved proxy newly meets, as the cache will hold it.
  struct NewPair {
    btBroadphaseProxy* lower;
    btBroadphaseProxy* higher;
    unsigned key;
  };
  void findNewPairs(int moved, std::vector<NewPair>& out) const;
  void findEndedPairs(int begin, int end, ParallelDispatcher* frees);
  void search(btDispatcher* dispatcher);
  void applyPairs(btDispatcher* dispatcher);
  bool queryable(const Proxy& p) const;
  void gatherRow(int z, int x0, int x1, std::vector<int>& out) const;
  void gatherRest(std::vector<int>& out) const;

  GridPairCache pairs_;
  WorkerPool* workers_ = nullptr;
  float cellSize_;
  std::deque<Proxy> proxies_;   // stable addresses: the pair cache points at them
  std::vector<int> freeSlots_;  // reused last freed first
  int nextUniqueId_ = 1;
  uint32_t updates_ = 0;  // pair updates so far
  bool onlyStill_ = false;
  int proxiesPerChunk_;

  // Proxies set since the last pair update, one list per thread of the pool; a thread past the
  // lists (the pool grew since the last update) appends to the shared one under the lock.
  std::vector<std::vector<int>> movedByThread_;
  std::vector<int> movedShared_;
  std::mutex movedSharedLock_;
  std::vector<int> moved_;  // gathered in proxy order at a pair update

  // The grid, as rebuilt at the last pair update: cell c holds cellItems_[cellStart_[c],
  // cellStart_[c + 1]) in proxy order.
  float originX_ = 0, originZ_ = 0, gridCell_ = 1;
  int columns_ = 0, rows_ = 0;
  std::vector<int> cellStart_;
  std::vector<Box> cellItems_;
  std::vector<Range> ranges_;  // by proxy filed at the last rebuild: the cells it is filed in
  std::vector<Box> boxes_;     // by proxy, as last set
  std::vector<Box> prev_;      // by proxy moved since the last pair update: its box at that update
  std::vector<ProxyChunk> chunks_;  // the last rebuild's runs first; spares after
  std::vector<int> big_;  // boxes too big for the cells, in proxy order

  std::vector<std::vector<NewPair>> newPairs_;  // per moved proxy: the pairs with the others it newly meets
  std::vector<uint8_t> ended_;                 // per pair of the cache's array
  std::vector<unsigned> pairKeys_;             // per pair of the cache's array: its key
  std::vector<int> ending_;                    // the places of the ended pairs, ascending
};

// What hides the moving from the continuous-collision sweeps for the grid.
class GridStillSweeps : public StillSweeps {
 public:
  explicit GridStillSweeps(GridBroadphase& grid) : grid_(grid) {}
  void showOnlyStill() override { grid_.setOnlyStill(true); }
  void showAll() override { grid_.setOnlyStill(false); }

 private:
  GridBroadphase& grid_;
};

// The box Bullet's updateSingleAabb gives an object: its shape's box grown by the contact breaking
// threshold, joined with the box at its predicted pose for a dynamic body under continuous
// collision. False when the box overflows (a body flung far off): the caller takes it out.
bool objectAabb(const btCollisionWorld& world, const btCollisionObject& object, btVector3& aabbMin, btVector3& aabbMax);

// Sets one object's box as updateSingleAabb does; from several threads at once when the world's
// broadphase allows it (each for objects of its own). False when the box overflowed and the object
// was taken out of the simulation.
bool updateObjectAabb(btCollisionWorld& world, btCollisionObject& object);

// btCollisionWorld::updateAabbs, spread over the workers: the world's broadphase must take boxes
// from several threads at once.
void updateAabbsOnPool(btCollisionWorld& world, WorkerPool* workers);

}  // namespace bs::physics::detail
