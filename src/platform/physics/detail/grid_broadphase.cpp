#include "platform/physics/detail/grid_broadphase.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/worker_pool.h"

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

GridBroadphase::GridBroadphase(float cellSize) : cellSize_(cellSize) {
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
  markMoved(p);
  return &p;
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  Proxy& p = *static_cast<Proxy*>(proxy);
  pairs_.removeOverlappingPairsContainingProxy(&p, dispatcher);
  p.inUse = false;
  p.m_clientObject = nullptr;
  freeSlots_.push_back(p.index);
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                             btDispatcher*) {
  Proxy& p = *static_cast<Proxy*>(proxy);
  p.m_aabbMin = aabbMin;
  p.m_aabbMax = aabbMax;
  p.setAt = updates_;
  markMoved(p);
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

GridBroadphase::Box::Box(const Proxy& p)
    : minX(float(p.m_aabbMin.x())), minY(float(p.m_aabbMin.y())), minZ(float(p.m_aabbMin.z())),
      maxX(float(p.m_aabbMax.x())), maxY(float(p.m_aabbMax.y())), maxZ(float(p.m_aabbMax.z())), index(p.index),
      flags((p.inUse ? kInUse : 0) | (p.moved ? kMoved : 0) | (p.fresh ? kFresh : 0)) {}

// ---- the grid ---------------------------------------------------------------------------------

GridBroadphase::Range GridBroadphase::cellsOf(const btVector3& aabbMin, const btVector3& aabbMax) const {
  return cellsOf(aabbMin.x(), aabbMin.z(), aabbMax.x(), aabbMax.z());
}

GridBroadphase::Range GridBroadphase::cellsOf(const Box& box) const {
  return cellsOf(box.minX, box.minZ, box.maxX, box.maxZ);
}

GridBroadphase::Range GridBroadphase::cellsOf(float minX, float minZ, float maxX, float maxZ) const {
  if (columns_ == 0) return {0, 0, -1, -1};
  const float width = static_cast<float>(columns_) * gridCell_, depth = static_cast<float>(rows_) * gridCell_;
  const float x0 = minX - originX_, x1 = maxX - originX_;
  const float z0 = minZ - originZ_, z1 = maxZ - originZ_;
  if (!(x1 >= 0.0f && z1 >= 0.0f && x0 <= width && z0 <= depth)) return {0, 0, -1, -1};
  return {clampCell(x0 / gridCell_, columns_), clampCell(z0 / gridCell_, rows_), clampCell(x1 / gridCell_, columns_),
          clampCell(z1 / gridCell_, rows_)};
}

int GridBroadphase::cellOf(float x, float z) const {
  return clampCell((z - originZ_) / gridCell_, rows_) * columns_ + clampCell((x - originX_) / gridCell_, columns_);
}

// Files every proxy in the cells its box covers by a counting sort over the proxies in index
// order, so each cell lists its proxies in index order. The boxes are copied into one array
// first: the scans read them from there rather than from the proxies.
void GridBroadphase::rebuild() {
  const float bigSize = kBigCells * cellSize_;
  float minX = std::numeric_limits<float>::max(), minZ = minX;
  float maxX = -minX, maxZ = -minX;
  big_.clear();
  boxes_.resize(proxies_.size());
  bool any = false;
  for (Proxy& p : proxies_) {
    Box& box = boxes_[static_cast<size_t>(p.index)];
    box = Box(p);
    if (!p.inUse) continue;
    const bool big =
        !finiteBox(p.m_aabbMin, p.m_aabbMax) || box.maxX - box.minX > bigSize || box.maxZ - box.minZ > bigSize;
    if (big) {
      box.flags |= Box::kBig;
      big_.push_back(p.index);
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
  const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  cellStart_.assign(cells + 1, 0);
  auto eachCell = [&](const Box& box, auto&& body) {
    const Range r = cellsOf(box);
    for (int z = r.z0; z <= r.z1; ++z)
      for (int x = r.x0; x <= r.x1; ++x) body(static_cast<size_t>(z * columns_ + x));
  };
  for (const Box& box : boxes_)
    if (box.filed()) eachCell(box, [&](size_t c) { ++cellStart_[c + 1]; });
  for (size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
  cellItems_.resize(static_cast<size_t>(cellStart_[cells]));
  cursor_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (const Box& box : boxes_)
    if (box.filed()) eachCell(box, [&](size_t c) { cellItems_[static_cast<size_t>(cursor_[c]++)] = box; });
}

// ---- pairs ------------------------------------------------------------------------------------

void GridBroadphase::gatherMoved() {
  moved_.clear();
  for (std::vector<int>& list : movedByThread_) {
    moved_.insert(moved_.end(), list.begin(), list.end());
    list.clear();
  }
  moved_.insert(moved_.end(), movedShared_.begin(), movedShared_.end());
  movedShared_.clear();
  std::sort(moved_.begin(), moved_.end());
  moved_.erase(std::unique(moved_.begin(), moved_.end()), moved_.end());
}

// The proxies a moved one newly meets. A pair of two moved proxies is found by the lower; a pair
// spanning several cells in the cell that holds the low corner of where the two boxes meet.
void GridBroadphase::findNewPairs(int moved, std::vector<int>& out) const {
  out.clear();
  const Box& a = boxes_[static_cast<size_t>(moved)];
  if (!(a.flags & Box::kInUse)) return;
  auto consider = [&](const Box& b) {
    if (b.index == a.index || !(b.flags & Box::kInUse) || ((b.flags & Box::kMoved) && b.index < a.index)) return false;
    return a.meets(b);
  };
  auto take = [&](const Box& b) {
    // A pair that met before is in the cache already (or was refused by the filter, which a
    // proxy's life never changes).
    if (!((a.flags | b.flags) & Box::kFresh) && prev_[static_cast<size_t>(a.index)].meets(prev_[static_cast<size_t>(b.index)]))
      return;
    Proxy& pa = const_cast<Proxy&>(proxies_[static_cast<size_t>(a.index)]);
    Proxy& pb = const_cast<Proxy&>(proxies_[static_cast<size_t>(b.index)]);
    if (pairs_.needsBroadphaseCollision(&pa, &pb)) out.push_back(b.index);
  };
  if (a.flags & Box::kBig) {
    for (const Box& b : boxes_)
      if (consider(b)) take(b);
    return;
  }
  const Range r = cellsOf(a);
  for (int z = r.z0; z <= r.z1; ++z) {
    for (int x = r.x0; x <= r.x1; ++x) {
      const int cell = z * columns_ + x;
      const Box* first = cellItems_.data() + cellStart_[static_cast<size_t>(cell)];
      const Box* last = cellItems_.data() + cellStart_[static_cast<size_t>(cell) + 1];
      for (const Box* b = first; b != last; ++b) {
        if (!consider(*b)) continue;
        if (cellOf(std::max(a.minX, b->minX), std::max(a.minZ, b->minZ)) == cell) take(*b);
      }
    }
  }
  for (int index : big_) {
    const Box& b = boxes_[static_cast<size_t>(index)];
    if (consider(b)) take(b);
  }
}

// Marks the cache's pairs of which a proxy moved and whose boxes no longer meet.
void GridBroadphase::findEndedPairs() {
  btBroadphasePairArray& pairs = pairs_.getOverlappingPairArray();
  ended_.assign(static_cast<size_t>(pairs.size()), 0);
  WorkerPool::forEachOn(workers_, pairs.size(), kPairsPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const Proxy& a = *static_cast<const Proxy*>(pairs[i].m_pProxy0);
      const Proxy& b = *static_cast<const Proxy*>(pairs[i].m_pProxy1);
      if ((a.moved || b.moved) && !overlap(a.m_aabbMin, a.m_aabbMax, b.m_aabbMin, b.m_aabbMax))
        ended_[static_cast<size_t>(i)] = 1;
    }
  });
}

void GridBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  BT_PROFILE("grid pairs");
  {
    BT_PROFILE("grid rebuild");
    gatherMoved();
    rebuild();
  }
  {
    BT_PROFILE("grid search");
    findEndedPairs();
    if (newPairs_.size() < moved_.size()) newPairs_.resize(moved_.size());
    WorkerPool::forEachOn(workers_, static_cast<int>(moved_.size()), kMovedPerChunk, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) findNewPairs(moved_[static_cast<size_t>(i)], newPairs_[static_cast<size_t>(i)]);
    });
  }
  {
    BT_PROFILE("grid apply");
    applyPairs(dispatcher);
  }
  prev_.resize(proxies_.size());
  for (int index : moved_) {
    Proxy& p = proxies_[static_cast<size_t>(index)];
    p.moved = p.fresh = false;
    prev_[static_cast<size_t>(index)] = boxes_[static_cast<size_t>(index)];
  }
  ++updates_;
  sizeMovedLists();
}

// Into the cache in a fixed order: the ended in the cache's order, then the new by proxy.
void GridBroadphase::applyPairs(btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = pairs_.getOverlappingPairArray();
  ending_.clear();
  for (int i = 0; i < pairs.size(); ++i)
    if (ended_[static_cast<size_t>(i)]) ending_.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
  for (const auto& [a, b] : ending_) pairs_.removeOverlappingPair(a, b, dispatcher);
  for (size_t i = 0; i < moved_.size(); ++i) {
    Proxy& a = proxies_[static_cast<size_t>(moved_[i])];
    for (int other : newPairs_[i]) pairs_.addOverlappingPair(&a, &proxies_[static_cast<size_t>(other)]);
  }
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
