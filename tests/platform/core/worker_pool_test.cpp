/*
 * Checks that a pool's run calls the piece once for each index and returns only when all the calls
 * are done. The tests hold it to that for several thread counts, for a piece that throws and for a
 * run started inside another piece. The last one covers how the default thread count is chosen.
 */
#include "platform/core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/desktop_only.h"

namespace snowy {
namespace {

TEST(WorkerPool, RunsEveryPieceOnceAndReturnsWhenAllAreDone) {
  SNOWY_NEEDS_THREADS();
  for (int threads : {1, 2, 5}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (int count : {0, 1, 3, 64}) {
      // Atomic because the pieces may run on different threads. With a count of 0 the vector is
      // empty and no piece may be called.
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      pool.run(count, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
      for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1);
    }
  }
}

TEST(WorkerPool, SharesThePiecesOutOverItsThreads) {
  SNOWY_NEEDS_THREADS();
  WorkerPool pool(3);
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::atomic<int> waiting{0};
  // Every piece waits until all three have started: only three threads at once can finish.
  pool.run(3, [&](int) {
    {
      // Locked in a scope of its own: holding the mutex while waiting below would keep the other
      // pieces from ever being counted.
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
    }
    waiting.fetch_add(1);
    while (waiting.load() < 3) std::this_thread::yield();
  });
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_TRUE(ids.count(std::this_thread::get_id())) << "the caller takes pieces too";
}

TEST(WorkerPool, APieceThatThrowsIsReportedAfterTheOthersFinish) {
  // One thread runs the pieces inline: they too all run before the exception comes out.
  for (int threads : {1, 4}) {
    WorkerPool pool(threads);
    std::atomic<int> done{0};
    EXPECT_THROW(pool.run(20,
                          [&](int i) {
                            if (i == 7) throw std::runtime_error("piece 7");
                            done.fetch_add(1);
                          }),
                 std::runtime_error);
    // Of the 20 pieces only number 7 throws, which leaves 19 to count themselves.
    EXPECT_EQ(done.load(), 19) << threads;
    // The pool still works afterwards.
    std::atomic<int> again{0};
    pool.run(8, [&](int) { again.fetch_add(1); });
    EXPECT_EQ(again.load(), 8) << threads;
  }
}

TEST(WorkerPool, ARunInsideAPieceGoesInline) {
  WorkerPool pool(3);
  std::atomic<int> inner{0};
  // Four outer pieces can keep all three threads busy, so an inner run that waited for a free one
  // could hang.
  pool.run(4, [&](int) { pool.run(5, [&](int) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 20);
}

TEST(WorkerPool, TheThreadCountComesFromTheEnvironmentOrTheCores) {
  const char* old = std::getenv("SNOWY_THREADS");
  // Copied because the setenv calls below may invalidate the text getenv points to; afterwards old
  // is only tested for null.
  const std::string kept = old ? old : "";
  setenv("SNOWY_THREADS", "3", 1);
  EXPECT_EQ(WorkerPool::default_thread_count(), 3);
  for (const char* bad : {"0", "-2", "four", "2x", ""}) {
    setenv("SNOWY_THREADS", bad, 1);
    const int cores = WorkerPool::default_thread_count();
    EXPECT_GE(cores, 1) << bad;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    EXPECT_LE(cores, static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) << bad;
  }
  if (old)
    setenv("SNOWY_THREADS", kept.c_str(), 1);
  else
    unsetenv("SNOWY_THREADS");
}

}  // namespace
}  // namespace snowy
