#include "platform/physics/detail/grid_broadphase.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

#include "platform/core/log.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/detail/parallel_dispatcher.h"

namespace bs::physics::detail {

namespace {

// A box wider than this many cells in x or z (the ground, a big static mesh) is met by too many
// others to file in the cells: it goes in a list that every moved box is tested against.
constexpr float kBigCells = 8.0f;
// A battle spread over a vast field would need a vast grid: past this many cells the cells grow.
constexpr float kMostCells = 1 << 16;
// Box tests are a few nanoseconds: fewer are not worth another thread.
constexpr int kMovedPerChunk = 64;
constexpr int kPairsPerChunk = 512;
constexpr int kObjectsPerChunk = 128;
// The rebuild files the proxies in runs of this many, each run on a thread of the pool (at most
// kMostChunks runs, each with a count per cell). Waking the pool is dear next to filing a proxy
// (on a busy machine, 500 a side: 0.6 ms on the caller alone, 1.1 to 1.5 ms over the pool), so
// only a battle of more than this many proxies is split.
constexpr int kProxiesPerChunk = 16384;
constexpr int kMostChunks = 32;
// The ray's walk over the rows widens each row's span by this much of a cell, so that float
// rounding at a row's edge cannot lose a box.
constexpr float kRowSlack = 0.01f;
// Bullet takes an object out of the simulation when a moving body's box grows past this (its
// squared diagonal): it was flung off by something gone wrong.
constexpr btScalar kOverflowDiagonal2 = btScalar(1e12);

bool overlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB, const btVector3& maxB) {
  return TestAabbAgainstAabb2(minA, maxA, minB, maxB);
}

bool finiteBox(const btVector3& aabbMin, const btVector3& aabbMax) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(aabbMin[i]) || !std::isfinite(aabbMax[i])) return false;
  return true;
}

// The cell of coordinate v (in cells from the origin) among n, clamped; NaN goes to the first.
int clampCell(float v, int n) {
  if (!(v >= 0.0f)) return 0;
  if (v >= static_cast<float>(n)) return n - 1;
  return static_cast<int>(v);
}

// A query's candidates, from a thread's own scratch so that a query allocates nothing once warm;
// taken out while in use, so that a query from inside a callback is safe.
std::vector<int>& queryScratch() {
  thread_local std::vector<int> scratch;
  return scratch;
}

std::vector<int> takeScratch() {
  std::vector<int> out = std::move(queryScratch());
  out.clear();
  return out;
}

void giveScratchBack(std::vector<int>&& used) { queryScratch() = std::move(used); }

}  // namespace

// ---- the pair cache ---------------------------------------------------------------------------

// Bullet's getHash, which its header keeps to itself.
unsigned GridPairCache::pairKey(int lowerId, int higherId) {
  unsigned key = static_cast<unsigned>(lowerId) | (static_cast<unsigned>(higherId) << 16);
  key += ~(key << 15);
  key ^= (key >> 10);
  key += (key << 3);
  key ^= (key >> 6);
  key += ~(key << 11);
  key ^= (key >> 16);
  return key;
}

// Takes the pair at `place` out of its bucket's chain.
void GridPairCache::unlink(int place, unsigned key) {
  const int bucket = static_cast<int>(key & static_cast<unsigned>(getOverlappingPairArray().capacity() - 1));
  int index = m_hashTable[bucket], previous = BT_NULL_PAIR;
  while (index != place) {
    assert(index != BT_NULL_PAIR);
    previous = index;
    index = m_next[index];
  }
  if (previous != BT_NULL_PAIR) m_next[previous] = m_next[place];
  else m_hashTable[bucket] = m_next[place];
}

// As removeOverlappingPair: clean the pair, unlink it, move the last pair (of key lastKey) into
// its place.
void GridPairCache::removeOne(int place, unsigned key, unsigned lastKey, btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  cleanOverlappingPair(pairs[place], dispatcher);
  unlink(place, key);
  const int last = pairs.size() - 1;
  if (place != last) {
    unlink(last, lastKey);
    pairs[place] = pairs[last];
    const int bucket = static_cast<int>(lastKey & static_cast<unsigned>(pairs.capacity() - 1));
    m_next[place] = m_hashTable[bucket];
    m_hashTable[bucket] = place;
  }
  pairs.pop_back();
}

void GridPairCache::removeAt(const std::vector<int>& places, const std::vector<unsigned>& keys, btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  const size_t count = static_cast<size_t>(pairs.size());
  placeOf_.resize(count);
  pairAt_.resize(count);
  for (size_t i = 0; i < count; ++i) placeOf_[i] = pairAt_[i] = static_cast<int>(i);
  for (int original : places) {
    const int place = placeOf_[static_cast<size_t>(original)];
    const int last = pairs.size() - 1;
    const int moving = pairAt_[static_cast<size_t>(last)];
    removeOne(place, keys[static_cast<size_t>(original)], keys[static_cast<size_t>(moving)], dispatcher);
    pairAt_[static_cast<size_t>(place)] = moving;
    placeOf_[static_cast<size_t>(moving)] = place;
  }
}

void GridPairCache::cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i)
    if (pairs[i].m_pProxy0 == proxy || pairs[i].m_pProxy1 == proxy) cleanOverlappingPair(pairs[i], dispatcher);
}

// As Bullet's walk: a removed pair's place takes the last pair, which is looked at next.
void GridPairCache::removeOverlappingPairsContainingProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  if (!takesKnownPairs()) {
    btHashedOverlappingPairCache::removeOverlappingPairsContainingProxy(proxy, dispatcher);
    return;
  }
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  for (int i = 0; i < pairs.size();) {
    if (pairs[i].m_pProxy0 != proxy && pairs[i].m_pProxy1 != proxy) {
      ++i;
      continue;
    }
    removeOne(i, pairKey(pairs[i]), pairKey(pairs[pairs.size() - 1]), dispatcher);
  }
}

// As internalAddPair for a pair it would not find; a full array grows the tables Bullet's way.
void GridPairCache::addAbsent(btBroadphaseProxy* lower, btBroadphaseProxy* higher, unsigned key) {
  btBroadphasePairArray& pairs = getOverlappingPairArray();
  if (pairs.size() == pairs.capacity()) {
    addOverlappingPair(lower, higher);
    return;
  }
  const int count = pairs.size();
  const int bucket = static_cast<int>(key & static_cast<unsigned>(pairs.capacity() - 1));
  btBroadphasePair& pair = *new (&pairs.expandNonInitializing()) btBroadphasePair();
  pair.m_pProxy0 = lower;
  pair.m_pProxy1 = higher;
  m_next[count] = m_hashTable[bucket];
  m_hashTable[bucket] = count;
}

// ---- the grid broadphase ----------------------------------------------------------------------

GridBroadphase::GridBroadphase(float cellSize) : cellSize_(cellSize), proxiesPerChunk_(kProxiesPerChunk) {
  cellStart_.assign(1, 0);
  sizeMovedLists();
}

GridBroadphase::~GridBroadphase() = default;

// ---- proxies ----------------------------------------------------------------------------------

btBroadphaseProxy* GridBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                               void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                               btDispatcher*) {
  int index;
  if (freeSlots_.empty()) {
    index = static_cast<int>(proxies_.size());
    proxies_.emplace_back();
  } else {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  }
  Proxy& p = proxies_[static_cast<size_t>(index)];
  const bool listed = p.moved;  // a freed slot still in a moved list stays there once
  static_cast<btBroadphaseProxy&>(p) = btBroadphaseProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup,
                                                         collisionFilterMask);
  (void)shapeType;
  p.m_uniqueId = nextUniqueId_++;
  p.index = index;
  p.inUse = true;
  p.fresh = true;
  p.setAt = updates_;
  p.moved = listed;
  sizeMovedLists();
  if (boxes_.size() < proxies_.size()) {
    boxes_.resize(proxies_.size());
    prev_.resize(proxies_.size());
  }
  markMoved(p);
  storeBox(p);
  return &p;
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  Proxy& p = *static_cast<Proxy*>(proxy);
  pairs_.removeOverlappingPairsContainingProxy(&p, dispatcher);
  p.inUse = false;
  p.m_clientObject = nullptr;
  storeBox(p);
  freeSlots_.push_back(p.index);
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                             btDispatcher*) {
  Proxy& p = *static_cast<Proxy*>(proxy);
  // The first move since the last pair update keeps the box that update saw.
  if (!p.moved) prev_[static_cast<size_t>(p.index)] = boxes_[static_cast<size_t>(p.index)];
  p.m_aabbMin = aabbMin;
  p.m_aabbMax = aabbMax;
  p.setAt = updates_;
  markMoved(p);
  storeBox(p);
}

void GridBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void GridBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  aabbMax.setValue(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
  for (const Proxy& p : proxies_) {
    if (!p.inUse) continue;
    aabbMin.setMin(p.m_aabbMin);
    aabbMax.setMax(p.m_aabbMax);
  }
}

void GridBroadphase::sizeMovedLists() {
  const size_t threads = static_cast<size_t>(std::max(workers_ ? workers_->threads() : 1, WorkerPool::kMostThreads));
  if (movedByThread_.size() < threads) movedByThread_.resize(threads);
}

void GridBroadphase::markMoved(Proxy& p) {
  if (p.moved) return;
  p.moved = true;
  const size_t thread = static_cast<size_t>(WorkerPool::threadIndex());
  if (thread < movedByThread_.size()) {
    movedByThread_[thread].push_back(p.index);
    return;
  }
  const std::lock_guard<std::mutex> lock(movedSharedLock_);
  movedShared_.push_back(p.index);
}

void GridBroadphase::storeBox(const Proxy& p) {
  Box& box = boxes_[static_cast<size_t>(p.index)];
  box = Box(p);
  const float bigSize = kBigCells * cellSize_;
  if (p.inUse &&
      (!finiteBox(p.m_aabbMin, p.m_aabbMax) || box.maxX - box.minX > bigSize || box.maxZ - box.minZ > bigSize))
    box.flags |= Box::kBig;
}

GridBroadphase::Box::Box(const Proxy& p)
    : minX(float(p.m_aabbMin.x())), minY(float(p.m_aabbMin.y())), minZ(float(p.m_aabbMin.z())),
      maxX(float(p.m_aabbMax.x())), maxY(float(p.m_aabbMax.y())), maxZ(float(p.m_aabbMax.z())), index(p.index),
      flags((p.inUse ? kInUse : 0) | (p.moved ? kMoved : 0) | (p.fresh ? kFresh : 0)) {}

// ---- the grid ---------------------------------------------------------------------------------

// Inline, all of these: the rebuild works out every proxy's cells each step.
inline GridBroadphase::Range GridBroadphase::cellsOf(const btVector3& aabbMin, const btVector3& aabbMax) const {
  return cellsOf(aabbMin.x(), aabbMin.z(), aabbMax.x(), aabbMax.z());
}

inline GridBroadphase::Range GridBroadphase::cellsOf(const Box& box) const {
  return cellsOf(box.minX, box.minZ, box.maxX, box.maxZ);
}

inline GridBroadphase::Range GridBroadphase::cellsOf(float minX, float minZ, float maxX, float maxZ) const {
  if (columns_ == 0) return {0, 0, -1, -1};
  const float width = static_cast<float>(columns_) * gridCell_, depth = static_cast<float>(rows_) * gridCell_;
  const float x0 = minX - originX_, x1 = maxX - originX_;
  const float z0 = minZ - originZ_, z1 = maxZ - originZ_;
  if (!(x1 >= 0.0f && z1 >= 0.0f && x0 <= width && z0 <= depth)) return {0, 0, -1, -1};
  return {clampCell(x0 / gridCell_, columns_), clampCell(z0 / gridCell_, rows_), clampCell(x1 / gridCell_, columns_),
          clampCell(z1 / gridCell_, rows_)};
}

inline int GridBroadphase::cellOf(float x, float z) const {
  return clampCell((z - originZ_) / gridCell_, rows_) * columns_ + clampCell((x - originX_) / gridCell_, columns_);
}

// Files every proxy in the cells its box covers by a counting sort over the proxies in index
// order, so each cell lists its proxies in index order. The boxes were copied into one array as
// they were set (on the pool): the scans read them from there rather than from the proxies. The
// counting and the filing go over runs of proxies, the runs of a big battle on the pool.
void GridBroadphase::rebuild() {
  const int count = static_cast<int>(proxies_.size());
  float minX = std::numeric_limits<float>::max(), minZ = minX;
  float maxX = -minX, maxZ = -minX;
  bool any = false;
  big_.clear();
  moved_.clear();
  for (int i = 0; i < count; ++i) {
    const Box& box = boxes_[static_cast<size_t>(i)];
    if (box.flags & Box::kMoved) moved_.push_back(i);
    if (!(box.flags & Box::kInUse)) continue;
    if (box.flags & Box::kBig) {
      big_.push_back(i);
      continue;
    }
    any = true;
    minX = std::min(minX, box.minX);
    minZ = std::min(minZ, box.minZ);
    maxX = std::max(maxX, box.maxX);
    maxZ = std::max(maxZ, box.maxZ);
  }
  if (!any) {
    columns_ = rows_ = 0;
    cellStart_.assign(1, 0);
    cellItems_.clear();
    return;
  }
  gridCell_ = cellSize_;
  while (((maxX - minX) / gridCell_ + 1.0f) * ((maxZ - minZ) / gridCell_ + 1.0f) > kMostCells) gridCell_ *= 2.0f;
  originX_ = minX;
  originZ_ = minZ;
  columns_ = clampCell((maxX - minX) / gridCell_, std::numeric_limits<int>::max()) + 1;
  rows_ = clampCell((maxZ - minZ) / gridCell_, std::numeric_limits<int>::max()) + 1;
  const int cells = columns_ * rows_;
  cellStart_.resize(static_cast<size_t>(cells) + 1);
  ranges_.resize(proxies_.size());

  const int chunks = std::clamp((count + proxiesPerChunk_ - 1) / proxiesPerChunk_, 1, kMostChunks);
  if (static_cast<int>(chunks_.size()) < chunks) chunks_.resize(static_cast<size_t>(chunks));
  for (int c = 0; c < chunks; ++c) {
    ProxyChunk& chunk = chunks_[static_cast<size_t>(c)];
    chunk.begin = static_cast<int>(int64_t(count) * c / chunks);
    chunk.end = static_cast<int>(int64_t(count) * (c + 1) / chunks);
  }
  auto eachChunk = [&](auto&& pass) {
    WorkerPool::forEachOn(workers_, chunks, 1, [&](int begin, int end) {
      for (int c = begin; c < end; ++c) pass(chunks_[static_cast<size_t>(c)]);
    });
  };
  eachChunk([&](ProxyChunk& chunk) { countChunk(chunk); });
  // Each cell's start, and each run's place in it, from the counts: a few adds a cell, not worth
  // waking the pool for.
  int run = 0;
  for (int c = 0; c < cells; ++c) {
    cellStart_[static_cast<size_t>(c)] = run;
    for (int k = 0; k < chunks; ++k) {
      int& n = chunks_[static_cast<size_t>(k)].cursor[static_cast<size_t>(c)];
      const int here = n;
      n = run;
      run += here;
    }
  }
  cellStart_[static_cast<size_t>(cells)] = run;
  cellItems_.resize(static_cast<size_t>(run));
  eachChunk([&](ProxyChunk& chunk) { fileChunk(chunk); });
}

// Both passes keep the grid's sizes and arrays in locals: a count or a box stored through a
// pointer might otherwise be the grid's own fields, read again for every cell.
void GridBroadphase::countChunk(ProxyChunk& chunk) {
  const int columns = columns_;
  chunk.cursor.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows_), 0);
  int* const counts = chunk.cursor.data();
  const Box* const boxes = boxes_.data();
  Range* const ranges = ranges_.data();
  for (int i = chunk.begin; i < chunk.end; ++i) {
    const Box& box = boxes[i];
    if (!box.filed()) continue;
    const Range r = ranges[i] = cellsOf(box);
    for (int z = r.z0; z <= r.z1; ++z)
      for (int x = r.x0; x <= r.x1; ++x) ++counts[z * columns + x];
  }
}

void GridBroadphase::fileChunk(ProxyChunk& chunk) {
  const int columns = columns_;
  int* const cursor = chunk.cursor.data();
  const Box* const boxes = boxes_.data();
  const Range* const ranges = ranges_.data();
  Box* const items = cellItems_.data();
  for (int i = chunk.begin; i < chunk.end; ++i) {
    const Box& box = boxes[i];
    if (!box.filed()) continue;
    const Range r = ranges[i];
    for (int z = r.z0; z <= r.z1; ++z)
      for (int x = r.x0; x <= r.x1; ++x) items[cursor[z * columns + x]++] = box;
  }
}

// ---- pairs ------------------------------------------------------------------------------------

// The rebuild gathers the moved from their flags, in proxy order; the lists only serve the
// queries between two pair updates.
void GridBroadphase::clearMovedLists() {
  for (std::vector<int>& list : movedByThread_) list.clear();
  movedShared_.clear();
}

// The proxies a moved one newly meets. A pair of two moved proxies is found by the lower; a pair
// spanning several cells in the cell that holds the low corner of where the two boxes meet.
void GridBroadphase::findNewPairs(int moved, std::vector<NewPair>& out) const {
  out.clear();
  const Box& a = boxes_[static_cast<size_t>(moved)];
  if (!(a.flags & Box::kInUse)) return;
  // The boxes first: most do not meet, and that answer is the one the branch predictor expects.
  auto consider = [&](const Box& b) {
    if (!a.meets(b)) return false;
    return b.index != a.index && (b.flags & Box::kInUse) && !((b.flags & Box::kMoved) && b.index < a.index);
  };
  auto take = [&](const Box& b) {
    // A pair that met before is in the cache already (or was refused by the filter, which a
    // proxy's life never changes).
    if (!((a.flags | b.flags) & Box::kFresh) && before(a).meets(before(b))) return;
    Proxy& pa = const_cast<Proxy&>(proxies_[static_cast<size_t>(a.index)]);
    Proxy& pb = const_cast<Proxy&>(proxies_[static_cast<size_t>(b.index)]);
    if (!pairs_.needsBroadphaseCollision(&pa, &pb)) return;
    Proxy* lower = &pa;
    Proxy* higher = &pb;
    if (lower->m_uniqueId > higher->m_uniqueId) std::swap(lower, higher);
    out.push_back({lower, higher, GridPairCache::pairKey(lower->m_uniqueId, higher->m_uniqueId)});
  };
  if (a.flags & Box::kBig) {
    for (const Box& b : boxes_)
      if (consider(b)) take(b);
    return;
  }
  const Range r = ranges_[static_cast<size_t>(a.index)];
  // Where the two meet lies in the moved box: when that is one cell, the pair is this cell's.
  const bool oneCell = r.x0 == r.x1 && r.z0 == r.z1;
  for (int z = r.z0; z <= r.z1; ++z) {
    for (int x = r.x0; x <= r.x1; ++x) {
      const int cell = z * columns_ + x;
      const Box* first = cellItems_.data() + cellStart_[static_cast<size_t>(cell)];
      const Box* last = cellItems_.data() + cellStart_[static_cast<size_t>(cell) + 1];
      for (const Box* b = first; b != last; ++b) {
        if (!consider(*b)) continue;
        if (oneCell || cellOf(std::max(a.minX, b->minX), std::max(a.minZ, b->minZ)) == cell) take(*b);
      }
    }
  }
  for (int index : big_) {
    const Box& b = boxes_[static_cast<size_t>(index)];
    if (consider(b)) take(b);
  }
}

// Marks the cache's pairs [begin, end) of which a proxy moved and whose boxes no longer meet, and
// notes every pair's key. `frees`, when open, takes the ended pairs' algorithms here on the pool.
void GridBroadphase::findEndedPairs(int begin, int end, ParallelDispatcher* frees) {
  btBroadphasePairArray& pairs = pairs_.getOverlappingPairArray();
  for (int i = begin; i < end; ++i) {
    const Proxy& a = *static_cast<const Proxy*>(pairs[i].m_pProxy0);
    const Proxy& b = *static_cast<const Proxy*>(pairs[i].m_pProxy1);
    pairKeys_[static_cast<size_t>(i)] = GridPairCache::pairKey(a.m_uniqueId, b.m_uniqueId);
    // The moved flags as the rebuild took them: the proxies' own are cleared meanwhile.
    const int moved = (boxes_[static_cast<size_t>(a.index)].flags | boxes_[static_cast<size_t>(b.index)].flags) & Box::kMoved;
    if (!moved || overlap(a.m_aabbMin, a.m_aabbMax, b.m_aabbMin, b.m_aabbMax)) continue;
    ended_[static_cast<size_t>(i)] = 1;
    if (frees) frees->freePairAlgorithm(pairs[i], i);
  }
}

// The ended and the new pairs in one loop on the pool: the pieces of the cache's array first,
// then those of the moved proxies, which a piece of them also settles for the next update (the
// search reads the flags from the boxes, not from the proxies).
void GridBroadphase::search(btDispatcher* dispatcher) {
  const int pairs = pairs_.getNumOverlappingPairs();
  const int moved = static_cast<int>(moved_.size());
  ended_.assign(static_cast<size_t>(pairs), 0);
  pairKeys_.resize(static_cast<size_t>(pairs));
  // The ended pairs' algorithms are freed in the same loop when the dispatcher can take them from
  // the pool; else the apply frees them one after another.
  auto* frees = workers_ && workers_->threads() > 1 ? dynamic_cast<ParallelDispatcher*>(dispatcher) : nullptr;
  if (frees && !frees->openPairFrees(workers_->threads())) frees = nullptr;
  if (newPairs_.size() < moved_.size()) newPairs_.resize(moved_.size());
  const int pairPieces = (pairs + kPairsPerChunk - 1) / kPairsPerChunk;
  const int movedPieces = (moved + kMovedPerChunk - 1) / kMovedPerChunk;
  WorkerPool::forEachOn(workers_, pairPieces + movedPieces, 1, [&](int begin, int end) {
    for (int piece = begin; piece < end; ++piece) {
      if (piece < pairPieces) {
        findEndedPairs(piece * kPairsPerChunk, std::min(pairs, (piece + 1) * kPairsPerChunk), frees);
        continue;
      }
      const int first = (piece - pairPieces) * kMovedPerChunk, last = std::min(moved, first + kMovedPerChunk);
      for (int i = first; i < last; ++i) {
        const int index = moved_[static_cast<size_t>(i)];
        findNewPairs(index, newPairs_[static_cast<size_t>(i)]);
        Proxy& p = proxies_[static_cast<size_t>(index)];
        p.moved = p.fresh = false;
      }
    }
  });
  if (frees) frees->closePairFrees();
}

void GridBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  BT_PROFILE("grid pairs");
  {
    BT_PROFILE("grid rebuild");
    clearMovedLists();
    rebuild();
  }
  {
    BT_PROFILE("grid search");
    search(dispatcher);
  }
  {
    BT_PROFILE("grid apply");
    applyPairs(dispatcher);
  }
  for (int index : moved_) boxes_[static_cast<size_t>(index)].flags &= ~(Box::kMoved | Box::kFresh);
  ++updates_;
  sizeMovedLists();
}

// Into the cache in a fixed order: the ended in the cache's order, then the new by proxy.
void GridBroadphase::applyPairs(btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = pairs_.getOverlappingPairArray();
  ending_.clear();
  for (int i = 0; i < pairs.size(); ++i)
    if (ended_[static_cast<size_t>(i)]) ending_.push_back(i);
  if (!pairs_.takesKnownPairs()) {
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> ended;
    for (int i : ending_) ended.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
    for (const auto& [a, b] : ended) pairs_.removeOverlappingPair(a, b, dispatcher);
    for (size_t i = 0; i < moved_.size(); ++i)
      for (const NewPair& pair : newPairs_[i]) pairs_.addOverlappingPair(pair.lower, pair.higher);
    return;
  }
  pairs_.removeAt(ending_, pairKeys_, dispatcher);
  for (size_t i = 0; i < moved_.size(); ++i)
    for (const NewPair& pair : newPairs_[i]) pairs_.addAbsent(pair.lower, pair.higher, pair.key);
}

// ---- queries ----------------------------------------------------------------------------------

bool GridBroadphase::queryable(const Proxy& p) const { return p.inUse && (!onlyStill_ || still(p)); }

void GridBroadphase::gatherRow(int z, int x0, int x1, std::vector<int>& out) const {
  const size_t first = static_cast<size_t>(z * columns_ + x0), last = static_cast<size_t>(z * columns_ + x1);
  for (int i = cellStart_[first]; i < cellStart_[last + 1]; ++i) {
    const Proxy& p = proxies_[static_cast<size_t>(cellItems_[static_cast<size_t>(i)].index)];
    if (!p.moved && queryable(p)) out.push_back(p.index);
  }
}

// The big ones and those set since the rebuild (the cells know them where they were), then all
// in proxy order without repeats.
void GridBroadphase::gatherRest(std::vector<int>& out) const {
  for (int index : big_) {
    const Proxy& p = proxies_[static_cast<size_t>(index)];
    if (!p.moved && queryable(p)) out.push_back(index);
  }
  if (!onlyStill_) {  // a moved proxy is never still
    auto add = [&](const std::vector<int>& list) {
      for (int index : list)
        if (proxies_[static_cast<size_t>(index)].inUse) out.push_back(index);
    };
    for (const std::vector<int>& list : movedByThread_) add(list);
    add(movedShared_);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void GridBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                             const btVector3& aabbMin, const btVector3& aabbMax) {
  std::vector<int> candidates = takeScratch();
  // Row by row: the span of x the swept box covers while its z lies in the row.
  btVector3 low = rayFrom, high = rayFrom;
  low.setMin(rayTo);
  high.setMax(rayTo);
  low += aabbMin;
  high += aabbMax;
  const Range r = cellsOf(low, high);
  const btVector3 delta = rayTo - rayFrom;
  const float slack = kRowSlack * gridCell_;
  for (int z = r.z0; z <= r.z1; ++z) {
    const float rowLow = originZ_ + static_cast<float>(z) * gridCell_ - slack - aabbMax.z();
    const float rowHigh = originZ_ + static_cast<float>(z + 1) * gridCell_ + slack - aabbMin.z();
    float t0 = 0.0f, t1 = 1.0f;
    if (delta.z() != 0.0f) {
      const float ta = (rowLow - rayFrom.z()) / delta.z(), tb = (rowHigh - rayFrom.z()) / delta.z();
      t0 = std::max(t0, std::min(ta, tb));
      t1 = std::min(t1, std::max(ta, tb));
      if (t0 > t1) continue;
    }
    const float xa = rayFrom.x() + t0 * delta.x(), xb = rayFrom.x() + t1 * delta.x();
    const btVector3 spanLow(std::min(xa, xb) + aabbMin.x() - slack, 0, 0);
    const btVector3 spanHigh(std::max(xa, xb) + aabbMax.x() + slack, 0, 0);
    const Range span = cellsOf(btVector3(spanLow.x(), 0, low.z()), btVector3(spanHigh.x(), 0, high.z()));
    if (span.x0 <= span.x1) gatherRow(z, span.x0, span.x1, candidates);
  }
  gatherRest(candidates);
  for (int index : candidates) {
    Proxy& p = proxies_[static_cast<size_t>(index)];
    const btVector3 bounds[2] = {p.m_aabbMin - aabbMax, p.m_aabbMax - aabbMin};
    btScalar hit = 1;
    if (btRayAabb2(rayFrom, callback.m_rayDirectionInverse, callback.m_signs, bounds, hit, 0, callback.m_lambda_max))
      callback.process(&p);
  }
  giveScratchBack(std::move(candidates));
}

void GridBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  std::vector<int> candidates = takeScratch();
  const Range r = cellsOf(aabbMin, aabbMax);
  for (int z = r.z0; z <= r.z1; ++z) gatherRow(z, r.x0, r.x1, candidates);
  gatherRest(candidates);
  for (int index : candidates) {
    Proxy& p = proxies_[static_cast<size_t>(index)];
    if (overlap(aabbMin, aabbMax, p.m_aabbMin, p.m_aabbMax)) callback.process(&p);
  }
  giveScratchBack(std::move(candidates));
}

// ---- boxes ------------------------------------------------------------------------------------

bool objectAabb(const btCollisionWorld& world, const btCollisionObject& object, btVector3& aabbMin, btVector3& aabbMax) {
  const btCollisionShape& shape = *object.getCollisionShape();
  shape.getAabb(object.getWorldTransform(), aabbMin, aabbMax);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  aabbMin -= threshold;
  aabbMax += threshold;
  if (world.getDispatchInfo().m_useContinuous && object.getInternalType() == btCollisionObject::CO_RIGID_BODY &&
      !object.isStaticOrKinematicObject()) {
    btVector3 predictedMin, predictedMax;
    shape.getAabb(object.getInterpolationWorldTransform(), predictedMin, predictedMax);
    aabbMin.setMin(predictedMin - threshold);
    aabbMax.setMax(predictedMax + threshold);
  }
  return object.isStaticObject() || (aabbMax - aabbMin).length2() < kOverflowDiagonal2;
}

bool updateObjectAabb(btCollisionWorld& world, btCollisionObject& object) {
  btVector3 aabbMin, aabbMax;
  if (!objectAabb(world, object, aabbMin, aabbMax)) {
    object.setActivationState(DISABLE_SIMULATION);  // as Bullet does; it touches this object alone
    return false;
  }
  world.getBroadphase()->setAabb(object.getBroadphaseHandle(), aabbMin, aabbMax, world.getDispatcher());
  return true;
}

void updateAabbsOnPool(btCollisionWorld& world, WorkerPool* workers) {
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  const bool all = world.getForceUpdateAllAabbs();
  std::atomic<bool> overflowed{false};
  WorkerPool::forEachOn(workers, objects.size(), kObjectsPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      btCollisionObject& object = *objects[i];
      if ((all || object.isActive()) && !updateObjectAabb(world, object)) overflowed.store(true, std::memory_order_relaxed);
    }
  });
  if (overflowed.load()) Log::warning("physics: a body was flung too far; it is taken out of the simulation");
}

}  // namespace bs::physics::detail
