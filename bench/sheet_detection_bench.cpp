// Finding and following the printed sheet in 640 x 480 camera frames, on one core: our detector
// and tracker beside a plain OpenCV pipeline (ORB, brute-force matching, findHomography) on the
// same frames of the frame set (tools/make_frames). Accuracy goes beside time in the counters:
// found (share of the frames where the whole sheet covers 15 % or more, tilted up to 60 degrees),
// corner_px (median corner error of those), false_pos (frames without a sheet where one was
// "found", of the empty frames run).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/display_transform.h"
#include "platform/ar/frames/detection_score.h"
#include "platform/ar/frames/frame_set.h"
#include "platform/ar/frames/plain_pipeline.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/sheet_detector.h"
#include "platform/ar/sheet_features.h"
#include "platform/ar/sheet_tracker.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "platform/render/png.h"

namespace {

using namespace snowy;

// The sheet frames are numbered candidates: those outside the goal are dropped on loading, so at
// most 120 are run. The empty frames are all kept.
constexpr int kSheetFrames = 120, kEmptyFrames = 200;

// The picture and grey vectors run in parallel: sheet_grey[i] is the grey form of sheet[i], and
// likewise for the empty ones, so an index found in one holds in the other. While `ok` is false,
// `set` and `features` may be null.
struct Frames {
  std::unique_ptr<frames::FrameSet> set;
  std::shared_ptr<const ar::SheetFeatures> features;
  std::vector<frames::Frame> sheet, empty;  // sheet frames: those of the goal only
  std::vector<cv::Mat> sheet_grey, empty_grey;
  bool ok = false;
};

// Builds the frames on the first call and hands the same object to each later one, so the
// benchmarks share one loading. The object is never deleted, so references to it hold until the
// process ends. A failed load is kept too: callers look at `ok` before they use the rest.
const Frames& frame_data() {
  static const Frames* data = [] {
    // Process-wide, and set before the first OpenCV work here, so that both pipelines are timed on
    // one thread.
    cv::setNumThreads(1);
    auto* d = new Frames;
    const std::string json = std::string(SNOWY_SOURCE_DIR) + "/assets/sheets/train.json";
    const ar::LoadedSheet sheet = ar::load_sheet(json);
    std::string error;
    if (!sheet.ok()) return d;
    auto features = ar::load_sheet_features(sheet.reference.features_path,
                                            sheet.reference.picture->read_pixels(), error);
    if (!features) return d;
    d->features = std::make_shared<const ar::SheetFeatures>(std::move(*features));
    const frames::PrintedSheet printed = frames::read_printed_sheet(json);
    d->set = std::make_unique<frames::FrameSet>(printed.bgr, printed.colouring_area);
    for (int i = 0; i < kSheetFrames; ++i) {
      frames::Frame f = d->set->sheet_frame(i);
      if (!frames::in_goal(f)) continue;
      // A new Mat for each frame: push_back shares the pixels instead of copying them, and one Mat
      // reused across the loop would leave the entries pointing at the same buffer.
      cv::Mat g;
      cv::cvtColor(f.bgr, g, cv::COLOR_BGR2GRAY);
      d->sheet_grey.push_back(g);
      d->sheet.push_back(std::move(f));
    }
    for (int i = 0; i < kEmptyFrames; ++i) {
      frames::Frame f = d->set->empty_frame(i);
      cv::Mat g;
      cv::cvtColor(f.bgr, g, cv::COLOR_BGR2GRAY);
      d->empty_grey.push_back(g);
      d->empty.push_back(std::move(f));
    }
    d->ok = true;
    return d;
  }();
  return *data;
}

;

// Runs `find` over the frames in a circle and scores what it returns, an optional homography. Both
// pipelines go through here, so they see the same frames in the same order and are judged alike.
template <class Find>
void run_detection(benchmark::State& state, bool with_sheet, Find find) {
  const Frames& d = frame_data();
  if (!d.ok) {
    state.SkipWithError("the sheet or its stored features cannot be read");
    return;
  }
  const auto& greys = with_sheet ? d.sheet_grey : d.empty_grey;
  const auto& frames_run = with_sheet ? d.sheet : d.empty;
  frames::DetectionScore score(*d.set, *d.features);
  size_t i = 0;
  bool scored = false;
  for (auto _ : state) {
    auto found = find(greys[i]);
    benchmark::DoNotOptimize(found);
    // Scored on the first pass only, so that repeated passes don't count a frame twice. A run
    // shorter than one pass scores just the frames it reached.
    if (!scored) score.add(frames_run[i], found, 0);
    // With the 200 empty frames, the 200th iteration brings i to 200, which resets it to 0 and
    // ends the scoring; the 201st times frame 0 again.
    if (++i == greys.size()) i = 0, scored = true;
  }
  if (with_sheet) {
    state.counters["found"] = score.found_share();
    state.counters["corner_px"] = score.median_corner_error();
    state.counters["zncc"] = score.median_zncc();
  } else {
    state.counters["false_pos"] = score.false_positives();
    state.counters["empty_frames"] = score.empty_frames();
  }
}

void BM_SheetDetection(benchmark::State& state) {
  ar::SheetDetector detector;
  run_detection(state, state.range(0) != 0, [&](const cv::Mat& grey) {
    auto s = detector.detect(grey, *frame_data().features);
    // Only the homography goes on to the score, the same form of answer the plain pipeline gives.
    return s ? std::optional(s->homography) : std::nullopt;
  });
}
BENCHMARK(BM_SheetDetection)
    ->ArgName("sheet")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The same with a smaller budget of RANSAC iterations (the page's single thread takes it): the
// time where the sheet is absent, and what it costs in sheets found.
void BM_SheetDetectionIterations(benchmark::State& state) {
  ar::SheetDetector::Options options;
  options.search_iterations = static_cast<int>(state.range(1));
  ar::SheetDetector detector(options);
  run_detection(state, state.range(0) != 0, [&](const cv::Mat& grey) {
    auto s = detector.detect(grey, *frame_data().features);
    return s ? std::optional(s->homography) : std::nullopt;
  });
}
BENCHMARK(BM_SheetDetectionIterations)
    ->ArgNames({"sheet", "iterations"})
    ->ArgsProduct({{1, 0}, {800, 300, 200}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_PlainOrbPipeline(benchmark::State& state) {
  frames::PlainPipeline plain;
  run_detection(state, state.range(0) != 0,
                [&](const cv::Mat& grey) { return plain.find(grey, *frame_data().features); });
}
BENCHMARK(BM_PlainOrbPipeline)
    ->ArgName("sheet")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Following the sheet through 60 frames of the synthetic camera while it moves across the
// frame, turning and tilting; a lost sheet is found again (counted in `lost`).
void BM_SheetTracking(benchmark::State& state) {
  // Only the features are used from here, but the call also puts OpenCV on one thread.
  const Frames& d = frame_data();
  if (!d.ok) {
    state.SkipWithError("the sheet or its stored features cannot be read");
    return;
  }
  World world;
  world.screen().orientation = ScreenOrientation::landscape_left;
  ar::SyntheticCamera camera;
  camera.set_format(ar::CameraFormat::yuv, 640, 480);
  const std::string coloured =
      std::string(SNOWY_SOURCE_DIR) + "/tests/fixtures/sheets/train_coloured.png";
  Image look;
  {
    std::ifstream in(coloured, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    look = decode_png(bytes).image;
  }
  camera.add_sheet("train", 0.21f, std::move(look));
  std::vector<cv::Mat> sequence;
  for (int i = 0; i < 60; ++i) {
    // t runs from 0 at the first frame to exactly 1 at i = 59: x goes from -0.04 to 0.04 and the
    // angles from 10, -20, 0 to 35, 10, 15.
    const float t = i / 59.0f;
    camera.set_pose("train", ar::sheet_pose({-0.04f + 0.08f * t, 0.01f, 0.5f},
                                            {10 + 25 * t, -20 + 30 * t, 15 * t}));
    const ar::CameraImage& image = camera.acquire(world);
    // The Mat merely wraps the camera's luma buffer, so the clone gives the frame pixels of its
    // own that outlast the next acquire. The const_cast is there for the constructor's signature;
    // the clone only reads.
    sequence.push_back(cv::Mat(480, 640, CV_8U, const_cast<uint8_t*>(image.luma.data())).clone());
  }
  ar::SheetDetector detector;
  ar::SheetTracker tracker;
  int lost = 0;
  size_t i = 0;
  for (auto _ : state) {
    // The sheet jumps back to its first pose when the sequence wraps, so tracking starts anew
    // there. Such an iteration detects with the clock stopped and tracks nothing, which keeps the
    // detector's cost out of the tracking time.
    if (i == 0 || !tracker.active()) {
      state.PauseTiming();
      if (auto found = detector.detect(sequence[i], *d.features))
        tracker.start(sequence[i], *d.features, found->homography);
      state.ResumeTiming();
    } else if (!tracker.track(sequence[i])) {
      ++lost;
    }
    if (++i == sequence.size()) i = 0;
  }
  // A total over all the iterations, not a count per pass of 60 frames.
  state.counters["lost"] = lost;
  world.quit();
}
BENCHMARK(BM_SheetTracking)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
