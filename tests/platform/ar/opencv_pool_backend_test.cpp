// OpenCV's parallel loops on the WorkerPool: OpenCV takes the pool's thread count, every stripe
// of a loop runs once whatever the loop's size and the pool's, and OpenCV's own functions give
// the same results through it.
#include "platform/ar/opencv_pool_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "platform/core/worker_pool.h"

namespace snowy::ar {
namespace {

// A frame with texture everywhere, for the flow and the filters.
cv::Mat textured(int width, int height) {
  cv::Mat m(height, width, CV_8UC1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      m.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 31) & 0xff);
  cv::GaussianBlur(m, m, cv::Size(5, 5), 1.2);
  return m;
}

struct Results {
  cv::Mat gray, blurred;
  std::vector<cv::Point2f> tracked;
};

// Colour conversion, a filter and the pyramidal optical flow the tracker uses.
Results run_opencv() {
  const cv::Mat first = textured(320, 240);
  cv::Mat shifted;
  const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, 2.5, 0, 1, -1.5);
  cv::warpAffine(first, shifted, move, first.size());
  Results r;
  cv::Mat colour;
  cv::cvtColor(first, colour, cv::COLOR_GRAY2RGBA);
  cv::cvtColor(colour, r.gray, cv::COLOR_RGBA2GRAY);
  cv::GaussianBlur(first, r.blurred, cv::Size(7, 7), 2.0);
  std::vector<cv::Point2f> points;
  for (int y = 40; y < 200; y += 20)
    for (int x = 40; x < 280; x += 20) points.emplace_back(float(x), float(y));
  std::vector<uint8_t> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(first, shifted, points, r.tracked, status, error);
  return r;
}

TEST(OpenCvPoolBackend, RunsEveryStripeOnceAndGivesOpenCvsOwnResults) {
  const Results own = run_opencv();  // OpenCV's own way of running its loops
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // OpenCV set to one thread of its own, as it finds itself in a browser: the pool's count is
    // taken over.
    cv::setNumThreads(1);
    WorkerPool::resize_shared(threads);
    use_worker_pool_for_opencv();
    EXPECT_EQ(cv::getNumThreads(), threads);
    for (int items : {1, 3, 17, 1000}) {
      SCOPED_TRACE(items);
      std::vector<std::atomic<int>> seen(static_cast<size_t>(items));
      std::atomic<int> runs{0};
      cv::parallel_for_(cv::Range(0, items), [&](const cv::Range& r) {
        ++runs;
        for (int i = r.start; i < r.end; ++i) seen[static_cast<size_t>(i)]++;
      });
      for (int i = 0; i < items; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << i;
      // One thread: the loop on its caller in one go. Several: shared out in runs of items
      // (OpenCV's own threads would take the items one by one).
      if (threads == 1) {
        EXPECT_EQ(runs.load(), 1);
      } else if (items == 1000) {
        EXPECT_GT(runs.load(), 1);
        EXPECT_LT(runs.load(), items / 10);
      }
    }
    const Results pooled = run_opencv();
    EXPECT_EQ(cv::norm(pooled.gray, own.gray, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(pooled.blurred, own.blurred, cv::NORM_INF), 0);
    ASSERT_EQ(pooled.tracked.size(), own.tracked.size());
    for (size_t i = 0; i < own.tracked.size(); ++i) EXPECT_EQ(pooled.tracked[i], own.tracked[i]);
  }
  // Back to OpenCV's own threads for the rest of the process.
  cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>(), true);
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
}

}  // namespace
}  // namespace snowy::ar
