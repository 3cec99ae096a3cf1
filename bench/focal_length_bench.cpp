// What measuring the lens from the sheet costs a frame: one sighting's focal length and its
// uncertainty (nine closed-form homographies of the outline) added to the running estimate, on
// the true corners of frames of the frame set drawn through a 75-degree lens. The goal: at most
// 0.2 ms a frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ar/focal_length_estimator.h"
#include "platform/ar/frames/detection_score.h"
#include "platform/ar/frames/frame_set.h"

namespace {

using namespace snowy;

struct Sightings {
  double aspect = 1;
  std::vector<std::array<cv::Point2f, 4>> corners;
};

Sightings sightings() {
  const frames::PrintedSheet sheet =
      frames::read_printed_sheet(SNOWY_SOURCE_DIR "/assets/sheets/train.json");
  Sightings out;
  out.aspect = double(sheet.bgr.cols) / sheet.bgr.rows;
  frames::FrameSetOptions options;
  options.horizontal_fov = 75;
  const frames::FrameSet set(sheet.bgr, sheet.colouring_area, options);
  for (int i = 0; out.corners.size() < 32 && i < 200; ++i)
    if (const frames::Frame f = set.sheet_frame(i); frames::in_goal(f))
      out.corners.push_back(f.truth.corners);
  return out;
}

void BM_FocalLengthFromASighting(benchmark::State& state) {
  static const Sightings seen = sightings();
  ar::FocalLengthEstimator estimator;
  size_t i = 0;
  for (auto _ : state) {
    estimator.add(seen.corners[i++ % seen.corners.size()], seen.aspect, 640, 480, 0.5);
    benchmark::DoNotOptimize(estimator.focal_length());
  }
  state.counters["sightings_taken"] = estimator.sightings();
}
BENCHMARK(BM_FocalLengthFromASighting);

}  // namespace
