/*
 * Runs loops on worker pools of different sizes and checks that the work is neither lost nor done
 * twice. forEach() hands its body half-open ranges [begin, end), possibly on several threads at
 * once, and the tests read the results as soon as it returns, so it must not return before the
 * last chunk is done. Bodies that add to a shared total use atomics; those that write only to
 * their own indices use plain elements.
 */
#include "platform/core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace bs {
namespace {

// How often each index of [0, count) was visited by one loop.
std::vector<int> visits(WorkerPool& pool, int count, int minChunk) {
  // Atomic counters, so that an index handed to two threads at once shows up as 2 and no increment
  // is lost.
  std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
  pool.forEach(count, minChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
  });
  std::vector<int> out;
  for (auto& s : seen) out.push_back(s.load());
  return out;
}

TEST(WorkerPool, EveryIndexRunsOnceWhateverTheTeamAndChunk) {
  struct Case {
    const char* name;
    int threads, count, minChunk;
  };
  // The edges of the split: no work, a minimum chunk larger than the whole loop (7 against 16), a
  // count that does not divide evenly (1001 over 3 threads) and more threads than indices.
  const Case cases[] = {
      {"alone", 1, 100, 1},          {"empty loop", 4, 0, 1},          {"one index", 4, 1, 1},
      {"fewer than a chunk", 4, 7, 16}, {"many small chunks", 4, 1000, 1}, {"odd split", 3, 1001, 10},
      {"more threads than work", 8, 5, 1},
  };
  for (const Case& c : cases) {
    WorkerPool pool(c.threads);
    EXPECT_EQ(visits(pool, c.count, c.minChunk), std::vector<int>(static_cast<size_t>(c.count), 1)) << c.name;
  }
}

TEST(WorkerPool, BackToBackLoopsNeverMixTheirChunks) {
  // A worker that wakes late for one loop must not take a chunk of the next one for it.
  WorkerPool pool(4);
  std::vector<long> sums(2000, 0);
  for (size_t loop = 0; loop < sums.size(); ++loop) {
    std::atomic<long> sum{0};
    pool.forEach(64, 1, [&, loop](int begin, int end) {
      // Adds a value that belongs to this loop alone, so a chunk run for the wrong loop spoils a
      // sum. Loop 1 adds 64 to 127, which is 1 * 64 * 64 + 2016 = 6112.
      for (int i = begin; i < end; ++i) sum += static_cast<long>(loop) * 64 + i;
    });
    sums[loop] = sum;
  }
  for (size_t loop = 0; loop < sums.size(); ++loop)
    ASSERT_EQ(sums[loop], static_cast<long>(loop) * 64 * 64 + 63 * 64 / 2) << "loop " << loop;
}

TEST(WorkerPool, ThreadIndexNamesOnePlaceInTheTeam) {
  WorkerPool pool(4);
  // -1 marks an index that was never visited and fails the lower bound below.
  std::vector<int> indexOf(400, -1);
  pool.forEach(400, 1, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) indexOf[static_cast<size_t>(i)] = WorkerPool::threadIndex();
  });
  for (int index : indexOf) {
    EXPECT_GE(index, 0);
    EXPECT_LT(index, pool.threads());
  }
  // Outside a loop the calling thread reads as 0.
  EXPECT_EQ(WorkerPool::threadIndex(), 0);
}

TEST(WorkerPool, TakesANamedBodyAsWellAsATemporaryOne) {
  WorkerPool pool(2);
  std::atomic<int> total{0};
  const auto count = [&](int begin, int end) { total += end - begin; };
  pool.forEach(10, 1, count);
  // A copy that is not const, so both a const and a mutable named body are passed; each run adds
  // 10.
  auto countAgain = count;
  pool.forEach(10, 1, countAgain);
  EXPECT_EQ(total, 20);
}

TEST(WorkerPool, ALoopInsideALoopRunsOnItsOwnThread) {
  WorkerPool pool(4);
  std::atomic<int> total{0};
  pool.forEach(8, 1, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const int outer = WorkerPool::threadIndex();
      pool.forEach(10, 1, [&](int b, int e) {
        // The inner loop stays on the thread that runs the outer chunk. Eight outer indices times
        // ten inner ones make the 80 below.
        EXPECT_EQ(WorkerPool::threadIndex(), outer);
        total += e - b;
      });
    }
  });
  EXPECT_EQ(total, 80);
}

TEST(WorkerPool, AThrowingChunkReachesTheCallerAndThePoolGoesOn) {
  WorkerPool pool(4);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.forEach(100, 1,
                            [&](int begin, int end) {
                              ran += end - begin;
                              // Exactly one chunk begins at 0. It counts itself before it throws,
                              // so the total still reaches 100 if no other chunk is skipped.
                              if (begin == 0) throw std::runtime_error("chunk failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(ran, 100) << "the other chunks still ran";
  EXPECT_EQ(visits(pool, 50, 1), std::vector<int>(50, 1));
}

TEST(WorkerPool, ChangingTheTeamKeepsItWorking) {
  WorkerPool pool;
  EXPECT_EQ(pool.threads(), 1);
  // Covers setting the same size again, shrinking to one, growing, and 0, which counts as a team
  // of one.
  for (int threads : {3, 3, 1, 6, 0}) {
    pool.setThreads(threads);
    EXPECT_EQ(pool.threads(), std::max(threads, 1));
    EXPECT_EQ(visits(pool, 77, 2), std::vector<int>(77, 1)) << threads << " threads";
  }
}

TEST(WorkerPool, DefaultThreadsFollowTheMachineUpToTheLimit) {
  struct Case {
    unsigned hardware;
    int expected;
  };
  // The standard library reports 0 when it cannot tell the number of hardware threads; that still
  // gives a team of one. 15 is held at the limit.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{4, 4}, Case{15, WorkerPool::kMostThreads}})
    EXPECT_EQ(WorkerPool::defaultThreads(c.hardware), c.expected) << c.hardware << " hardware threads";
}

}  // namespace
}  // namespace bs
