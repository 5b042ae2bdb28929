#include "platform/core/worker_pool.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BS_CPU_PAUSE() _mm_pause()
#else
#define BS_CPU_PAUSE() std::this_thread::yield()
#endif

namespace bs {

namespace {
// A physics step runs a dozen loops a few hundred microseconds apart: a worker that waits a
// little before it sleeps is there for the next one without the cost of being woken.
constexpr int kSpinsBeforeSleep = 4000;
// Chunks per thread: enough that a thread done early takes over part of a slow one's share.
constexpr int kChunksPerThread = 4;

thread_local int tThreadIndex = 0;
thread_local bool tInsideLoop = false;
}  // namespace

WorkerPool::WorkerPool(int threads) { start(threads); }

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::setThreads(int threads) {
  if (std::max(threads, 1) == this->threads()) return;
  stop();
  start(threads);
}

int WorkerPool::threadIndex() { return tThreadIndex; }

int WorkerPool::defaultThreads(unsigned hardwareThreads) {
  return std::clamp(static_cast<int>(hardwareThreads), 1, kMostThreads);
}

void WorkerPool::start(int threads) {
  stopping_ = false;
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { workerMain(i); });
}

void WorkerPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void WorkerPool::run(int count, int minChunk, ChunkFn fn, void* body) {
  if (count <= 0) return;
  minChunk = std::max(minChunk, 1);
  if (workers_.empty() || tInsideLoop || count <= minChunk) {
    fn(body, 0, count);
    return;
  }
  Loop loop{fn, body, count, 0, 0};
  loop.chunk = std::max(minChunk, (count + threads() * kChunksPerThread - 1) / (threads() * kChunksPerThread));
  loop.chunks = (count + loop.chunk - 1) / loop.chunk;
  {
    // A worker that woke late for the last loop may still be leaving it; it must be out before
    // the counters are reset, or it would take a chunk of this loop for that one.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busyWorkers_ == 0; });
    loop_ = loop;
    nextChunk_.store(0, std::memory_order_relaxed);
    chunksLeft_.store(loop.chunks, std::memory_order_relaxed);
    failure_ = nullptr;
    posted_.store(++generation_, std::memory_order_release);
  }
  wake_.notify_all();

  tInsideLoop = true;
  runChunks(loop);
  tInsideLoop = false;

  for (int i = 0; i < kSpinsBeforeSleep && chunksLeft_.load(std::memory_order_acquire) > 0; ++i) BS_CPU_PAUSE();
  // Every chunk done is the loop done: a worker that woke too late for any chunk holds nothing
  // of it but the count it will find spent, and the next loop waits for it to leave before it
  // resets that count. Waiting for it here would cost a time slice of a busy machine per loop.
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return chunksLeft_.load(std::memory_order_acquire) == 0; });
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkerPool::runChunks(const Loop& loop) {
  for (;;) {
    const int chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= loop.chunks) return;
    const int begin = chunk * loop.chunk;
    try {
      loop.fn(loop.body, begin, std::min(loop.count, begin + loop.chunk));
    } catch (...) {
      std::lock_guard lock(failureMutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (chunksLeft_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard lock(mutex_);
      done_.notify_all();
    }
  }
}

void WorkerPool::workerMain(int index) {
  tThreadIndex = index;
  tInsideLoop = true;
  uint64_t seen = 0;
  for (;;) {
    for (int i = 0; i < kSpinsBeforeSleep && posted_.load(std::memory_order_acquire) == seen; ++i) BS_CPU_PAUSE();
    Loop loop;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      loop = loop_;
      ++busyWorkers_;
    }
    runChunks(loop);
    {
      std::lock_guard lock(mutex_);
      --busyWorkers_;
    }
    done_.notify_all();
  }
}

}  // namespace bs
