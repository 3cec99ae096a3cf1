// What the benchmark page (bench/web/web_bench.js) asks of the program besides the app's own
// frames: the sheet detector's time on one camera picture, measured inside the page so that the
// figure is the browser's, not the native build's.
//
// The page copies a picture into snowy_bench_buffer() and calls snowy_bench_detection(); the
// detector looks at it as the scan screen does (grey, at most the provider's working size) and
// searches for the app's sheet with the features shipped beside it.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "platform/ar/sheet_description.h"
#include "platform/ar/sheet_detector.h"
#include "platform/ar/sheet_features.h"

namespace {

// The long side the scan screen searches at (DetectingImageProvider).
constexpr int kWorkingLongSide = 800;

std::vector<uint8_t>& buffer() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

std::vector<double>& times() {
  static std::vector<double> ms;
  return ms;
}

const snowy::ar::SheetFeatures* sheet_features() {
  static std::unique_ptr<snowy::ar::SheetFeatures> features = [] {
    std::unique_ptr<snowy::ar::SheetFeatures> f;
    const snowy::ar::LoadedSheet sheet = snowy::ar::load_sheet("/app/assets/sheets/train.json");
    if (!sheet.ok()) return f;
    std::string error;
    auto loaded = snowy::ar::load_sheet_features(sheet.reference.features_path,
                                                 sheet.reference.picture->read_pixels(), error);
    if (loaded) f = std::make_unique<snowy::ar::SheetFeatures>(std::move(*loaded));
    return f;
  }();
  return features.get();
}

}  // namespace

extern "C" {

// Room for an RGBA picture of `bytes` bytes; the page writes into it.
EMSCRIPTEN_KEEPALIVE uint8_t* snowy_bench_buffer(int bytes) {
  buffer().assign(static_cast<size_t>(std::max(bytes, 0)), 0);
  return buffer().data();
}

// The milliseconds of each run of the last snowy_bench_detection().
EMSCRIPTEN_KEEPALIVE const double* snowy_bench_times() { return times().data(); }

// Searches the picture in the buffer (width x height RGBA) `runs` times, each run's milliseconds
// into snowy_bench_times(). Returns how many runs found the sheet, or -1 when the sheet's
// features or the picture are missing.
EMSCRIPTEN_KEEPALIVE int snowy_bench_detection(int width, int height, int runs) {
  const snowy::ar::SheetFeatures* features = sheet_features();
  if (!features || width <= 0 || height <= 0 ||
      buffer().size() < static_cast<size_t>(width) * height * 4)
    return -1;
  cv::Mat rgba(height, width, CV_8UC4, buffer().data());
  snowy::ar::SheetDetector detector;
  times().assign(static_cast<size_t>(std::max(runs, 0)), 0);
  int found = 0;
  for (int i = 0; i < runs; ++i) {
    const double start = emscripten_get_now();
    cv::Mat grey, working;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    const int long_side = std::max(width, height);
    working = grey;
    if (long_side > kWorkingLongSide) {
      const double scale = double(kWorkingLongSide) / long_side;
      cv::resize(grey, working, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    if (detector.detect(working, *features)) ++found;
    times()[i] = emscripten_get_now() - start;
  }
  return found;
}

}  // extern "C"
