#pragma once
// A fixed team of threads that runs one loop at a time, the calling thread taking part. The hot
// per-step work of a big battle (narrowphase pairs, solver islands, ragdoll drives, pose syncs)
// is split over it.
//
// A loop's result must not depend on how many threads ran it or which ran what: each index writes
// only what belongs to it, and anything shared is merged afterwards in index order. Then a seeded
// battle plays the same on one thread as on fifteen, in a window as headless.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace bs {

class WorkerPool {
 public:
  // `threads` counts the caller: 1 runs every loop on the calling thread alone.
  explicit WorkerPool(int threads = 1);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }
  // Stops the team and starts one of `threads` (at least 1). Not from inside a loop.
  void setThreads(int threads);

  // Calls body(begin, end) over [0, count) in chunks of at least `minChunk` indices (small loops
  // are not worth waking anyone for) and returns once every chunk ran. A loop started from inside
  // a loop runs on the thread that started it. The first exception a chunk throws is thrown here,
  // after the others finished.
  template <class Body>
  void forEach(int count, int minChunk, Body&& body) {
    using Callable = std::remove_reference_t<Body>;
    auto call = [](void* b, int begin, int end) { (*static_cast<Callable*>(b))(begin, end); };
    run(count, minChunk, call, const_cast<void*>(static_cast<const void*>(&body)));
  }

  // forEach on `pool`, or the whole loop on the calling thread when there is none (a world
  // built without workers).
  template <class Body>
  static void forEachOn(WorkerPool* pool, int count, int minChunk, Body&& body) {
    if (pool) pool->forEach(count, minChunk, body);
    else if (count > 0) body(0, count);
  }

  // The calling thread's place in the team running the current loop: 0 for the caller, 1 to
  // threads() - 1 for the others (per-thread scratch space); 0 outside a loop.
  static int threadIndex();

  // What a machine of `hardwareThreads` should use: one per core up to kMostThreads.
  static int defaultThreads(unsigned hardwareThreads = std::thread::hardware_concurrency());
  static constexpr int kMostThreads = 8;

 private:
  using ChunkFn = void (*)(void*, int, int);
  struct Loop {
    ChunkFn fn = nullptr;
    void* body = nullptr;
    int count = 0;
    int chunk = 1;
    int chunks = 0;
  };

  void run(int count, int minChunk, ChunkFn fn, void* body);
  void start(int threads);
  void stop();
  void workerMain(int index);
  void runChunks(const Loop& loop);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Loop loop_;
  uint64_t generation_ = 0;       // bumped for every loop (under mutex_)
  std::atomic<uint64_t> posted_{0};  // the same, read by spinning workers without the lock
  std::atomic<int> nextChunk_{0};
  std::atomic<int> chunksLeft_{0};
  int busyWorkers_ = 0;  // workers between taking a loop and leaving it (under mutex_)
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::mutex failureMutex_;
};

}  // namespace bs
