#include "platform/ar/opencv_pool_backend.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <memory>

#include "platform/core/worker_pool.h"

namespace snowy::ar {
namespace {

class OpenCvPoolBackend : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    if (tasks <= 0) return;
    // OpenCV cuts a loop into as many stripes as it has items unless told otherwise: they go
    // out in a few runs of stripes per thread, not one piece per row.
    WorkerPool& pool = WorkerPool::shared();
    const int pieces = std::min(tasks, pool.threads() * kPiecesPerThread);
    pool.run(pieces, [&](int piece) {
      const int start = static_cast<int>(static_cast<long long>(tasks) * piece / pieces);
      const int end = static_cast<int>(static_cast<long long>(tasks) * (piece + 1) / pieces);
      if (start < end) body(start, end, data);
    });
  }
  // No module the AR layer uses asks which thread it runs on; 0 is what OpenCV answers outside
  // a parallel loop.
  int getThreadNum() const override { return 0; }
  int getNumThreads() const override { return WorkerPool::shared().threads(); }
  // The pool's size is the process's (SNOWY_THREADS, the cores): OpenCV does not change it.
  int setNumThreads(int) override { return getNumThreads(); }
  const char* getName() const override { return "snowy-worker-pool"; }

 private:
  static constexpr int kPiecesPerThread = 4;  // evens out stripes of unequal cost
};

}  // namespace

void use_worker_pool_for_opencv() {
  cv::parallel::setParallelForBackend(std::make_shared<OpenCvPoolBackend>(), false);
  // OpenCV runs a loop on its caller alone while its own thread count is 1, which is what it
  // finds in a browser: it gets the pool's.
  cv::setNumThreads(WorkerPool::shared().threads());
}

}  // namespace snowy::ar
