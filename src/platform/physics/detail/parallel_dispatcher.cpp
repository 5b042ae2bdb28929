#include "platform/physics/detail/parallel_dispatcher.h"

#include <LinearMath/btPoolAllocator.h>
#include <LinearMath/btQuickprof.h>

#include <algorithm>
#include <cassert>

#include "platform/core/worker_pool.h"

namespace bs::physics::detail {

namespace {

// Pairs per chunk at least: a pair costs a microsecond or so, a chunk handed to a thread a few.
constexpr int kMinPairsPerChunk = 64;

bool anyContactCallbackSet() {
  return gContactAddedCallback || gContactStartedCallback || gContactEndedCallback || gContactProcessedCallback ||
         gContactDestroyedCallback;
}

}  // namespace

ParallelDispatcher::ParallelDispatcher(btCollisionConfiguration* configuration)
    : btCollisionDispatcher(configuration), threads_(1) {}

ParallelDispatcher::ThreadState& ParallelDispatcher::threadState() {
  return threads_[parallel_ ? static_cast<size_t>(WorkerPool::threadIndex()) : 0];
}

btManifoldArray& ParallelDispatcher::scratch() { return threadState().scratch; }

bool ParallelDispatcher::parallelDispatchPays(const btBroadphasePairArray& pairs, const btDispatcherInfo& info) const {
  // Bullet sorts the pairs first when asked for deterministic pairs; that path stays its own.
  return workers_ && workers_->threads() > 1 && pairs.size() >= 2 * kMinPairsPerChunk &&
         !info.m_deterministicOverlappingPairs && !anyContactCallbackSet();
}

void ParallelDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                                   btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = pairCache->getOverlappingPairArray();
  linkedPairs_ = nullptr;
  if (dispatcher != this || !parallelDispatchPays(pairs, info)) {
    btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
    return;
  }
  BT_PROFILE("processAllOverlappingPairs");
  const int threads = workers_->threads();
  beginParallel(threads);
  runPairs(pairs, info, threads);
  endParallel();
  linkedPairs_ = pairs.size() > 0 ? &pairs[0] : nullptr;
  linkedCount_ = pairs.size();
}

void ParallelDispatcher::beginParallel(int threads) {
  if (threads_.size() < static_cast<size_t>(threads)) threads_.resize(static_cast<size_t>(threads));
  parallel_ = true;
}

void ParallelDispatcher::endParallel() {
  parallel_ = false;
  applyManifoldChanges();
  returnFreedAlgorithms();
}

bool ParallelDispatcher::openPairFrees(int threads) {
  if (threads <= 1 || anyContactCallbackSet()) return false;
  beginParallel(threads);
  return true;
}

// As Bullet's pair cache cleans a pair it removes.
void ParallelDispatcher::freePairAlgorithm(btBroadphasePair& pair, int place) {
  assert(parallel_);
  if (!pair.m_algorithm) return;
  threadState().pair = place;
  pair.m_algorithm->~btCollisionAlgorithm();
  freeCollisionAlgorithm(pair.m_algorithm);
  pair.m_algorithm = nullptr;
}

void ParallelDispatcher::closePairFrees() { endParallel(); }

void ParallelDispatcher::runPairs(btBroadphasePairArray& pairs, const btDispatcherInfo& info, int threads) {
  assert(threads <= static_cast<int>(threads_.size()));
  (void)threads;
  const btNearCallback nearCallback = getNearCallback();
  islandLinks_.resize(static_cast<size_t>(pairs.size()));
  // The near callback does not add or remove pairs, so the array stands still meanwhile.
  workers_->forEach(pairs.size(), kMinPairsPerChunk, [&](int begin, int end) {
    ThreadState& state = threadState();
    for (int i = begin; i < end; ++i) {
      state.pair = i;
      nearCallback(pairs[i], *this, info);
      islandLinks_[static_cast<size_t>(i)] = islandLinkOfPair(pairs[i]);
    }
  });
}

void ParallelDispatcher::applyManifoldChanges() {
  merged_.clear();
  for (ThreadState& state : threads_) {
    merged_.insert(merged_.end(), state.changes.begin(), state.changes.end());
    state.changes.clear();
  }
  // One pair runs on one thread, its changes in the order they were made: a stable sort by pair
  // gives the serial order.
  std::stable_sort(merged_.begin(), merged_.end(),
                   [](const ManifoldChange& a, const ManifoldChange& b) { return a.pair < b.pair; });
  for (const ManifoldChange& change : merged_) {
    if (change.made) {
      change.manifold->m_index1a = m_manifoldsPtr.size();
      m_manifoldsPtr.push_back(change.manifold);
    } else {
      btCollisionDispatcher::releaseManifold(change.manifold);
    }
  }
}

void ParallelDispatcher::returnFreedAlgorithms() {
  for (ThreadState& state : threads_) {
    for (void* block : state.freedAlgorithms) btCollisionDispatcher::freeCollisionAlgorithm(block);
    state.freedAlgorithms.clear();
  }
}

const IslandLink* ParallelDispatcher::islandLinksOf(const btBroadphasePairArray& pairs) const {
  const btBroadphasePair* at = pairs.size() > 0 ? &pairs[0] : nullptr;
  return linkedPairs_ && linkedPairs_ == at && linkedCount_ == pairs.size() ? islandLinks_.data() : nullptr;
}

btPersistentManifold* ParallelDispatcher::getNewManifold(const btCollisionObject* body0, const btCollisionObject* body1) {
  if (!parallel_) return btCollisionDispatcher::getNewManifold(body0, body1);
  btPersistentManifold* manifold = nullptr;
  {
    // Bullet's own: the same thresholds and pool; the array entry it appends is taken back at once
    // and made again, in pair order, after the phase.
    std::lock_guard lock(poolMutex_);
    manifold = btCollisionDispatcher::getNewManifold(body0, body1);
    assert(m_manifoldsPtr.size() > 0 && m_manifoldsPtr[m_manifoldsPtr.size() - 1] == manifold);
    m_manifoldsPtr.pop_back();
  }
  ThreadState& state = threadState();
  state.changes.push_back({state.pair, manifold, true});
  return manifold;
}

void ParallelDispatcher::releaseManifold(btPersistentManifold* manifold) {
  if (!parallel_) {
    btCollisionDispatcher::releaseManifold(manifold);
    return;
  }
  // Nothing reads a released manifold: it stays whole until its turn after the phase.
  ThreadState& state = threadState();
  state.changes.push_back({state.pair, manifold, false});
}

void* ParallelDispatcher::allocateCollisionAlgorithm(int size) {
  if (!parallel_) return btCollisionDispatcher::allocateCollisionAlgorithm(size);
  ThreadState& state = threadState();
  if (!state.freedAlgorithms.empty()) {
    void* block = state.freedAlgorithms.back();
    state.freedAlgorithms.pop_back();
    return block;
  }
  std::lock_guard lock(poolMutex_);
  return btCollisionDispatcher::allocateCollisionAlgorithm(size);
}

void ParallelDispatcher::freeCollisionAlgorithm(void* ptr) {
  if (!parallel_) {
    btCollisionDispatcher::freeCollisionAlgorithm(ptr);
    return;
  }
  // Every block of the pool fits any algorithm (the pool's element is the largest); a block from
  // the heap, taken when the pool ran out, has only the size it was asked for.
  if (m_collisionAlgorithmPoolAllocator->validPtr(ptr)) {
    threadState().freedAlgorithms.push_back(ptr);
    return;
  }
  std::lock_guard lock(poolMutex_);
  btCollisionDispatcher::freeCollisionAlgorithm(ptr);
}

}  // namespace bs::physics::detail
