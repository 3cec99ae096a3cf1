// In the browser build without threads no worker can start: a pool of any size is the caller
// alone and still runs every piece of every job, nested ones and failing ones included.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/worker_pool.h"

namespace snowy {
namespace {

TEST(WorkerPoolWithoutThreads, EveryPoolIsTheCallerAloneAndRunsEveryPiece) {
  EXPECT_EQ(WorkerPool::default_thread_count(), 1);
  for (int threads : {1, 2, 8}) {
    WorkerPool pool(threads);
    EXPECT_EQ(pool.threads(), 1) << threads;
    std::vector<int> runs(50, 0);
    const std::thread::id caller = std::this_thread::get_id();
    pool.run(50, [&](int i) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      pool.run(2, [&](int) { ++runs[static_cast<size_t>(i)]; });
    });
    for (int n : runs) EXPECT_EQ(n, 2);
    EXPECT_THROW(pool.run(3,
                          [](int i) {
                            if (i == 1) throw std::runtime_error("piece 1");
                          }),
                 std::runtime_error);
  }
  WorkerPool::resize_shared(4);
  EXPECT_EQ(WorkerPool::shared().threads(), 1);
}

}  // namespace
}  // namespace snowy
