// In the threaded browser build the pool's workers are Web Workers: as many threads as the
// browser has cores, never more than the page made workers for at its start (SNOWY_THREADS
// included), and a pool that really runs its pieces on other threads beside a search of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/worker_pool.h"

namespace snowy {
namespace {

TEST(WorkerPoolOnWebWorkers, TakesTheBrowsersCoresUpToTheWorkersThePageMade) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int most = SNOWY_WEB_MAX_THREADS;
  struct Case {
    const char* threads;  // SNOWY_THREADS; nullptr: unset
    int expected;
  };
  for (const Case& c : {Case{nullptr, std::min(cores, most)}, Case{"1", 1}, Case{"2", 2},
                        Case{"64", most}, Case{"0", std::min(cores, most)}}) {
    if (c.threads)
      setenv("SNOWY_THREADS", c.threads, 1);
    else
      unsetenv("SNOWY_THREADS");
    EXPECT_EQ(WorkerPool::default_thread_count(), c.expected) << (c.threads ? c.threads : "unset");
  }
  unsetenv("SNOWY_THREADS");
}

// What the page does in an AR frame: the pool draws bands while the detection's search runs on
// a thread of its own, started (and waited for) from the main thread, frame after frame. (The
// search's thread is detached: its worker is free again once the main thread returns to the event
// loop, which the page does after every frame and a test never does; hence a few frames here.)
TEST(WorkerPoolOnWebWorkers, RunsItsPiecesOnWorkersBesideASearchThread) {
  WorkerPool pool(3);
  ASSERT_EQ(pool.threads(), 3);
  const std::thread::id caller = std::this_thread::get_id();
  for (int frame = 0; frame < 4; ++frame) {
    std::future<std::thread::id> search =
        std::async(std::launch::async, [] { return std::this_thread::get_id(); });
    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::atomic<int> inside{0}, most_inside{0};
    pool.run(3, [&](int) {
      // A piece waits (up to a second) for another one to run at the same time, so that a pool
      // whose pieces all ran one after the other on the caller is seen.
      const int now = ++inside;
      int most = most_inside.load();
      while (now > most && !most_inside.compare_exchange_weak(most, now)) {
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (most_inside.load() < 2 && std::chrono::steady_clock::now() < until) {
      }
      --inside;
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
    });
    EXPECT_GE(most_inside.load(), 2) << "frame " << frame;
    EXPECT_GE(ids.size(), 2u) << "frame " << frame;
    EXPECT_NE(search.get(), caller) << "frame " << frame;
  }
}

}  // namespace
}  // namespace snowy
