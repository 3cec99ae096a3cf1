// evaluate_detection: how well the sheet detector does on the frame set (see make_frames), beside
// a plain pipeline of ORB features, brute-force matching and a RANSAC homography.
//
//   evaluate_detection SHEET_JSON [SHEET_FRAMES [EMPTY_FRAMES [SEED]]]
//
// Prints, for both: the share of frames found among those where the whole sheet covers at least
// 15 % of the frame (tilted by up to 60 degrees), the frames without a sheet where a sheet was
// "found", the median and 90th percentile corner error in pixels, the median correlation of the
// capture with the true colouring, and the time per frame. Defaults: 300, 1000, seed 13.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "platform/ar/frames/detection_score.h"
#include "platform/ar/frames/frame_set.h"
#include "platform/ar/frames/plain_pipeline.h"
#include "platform/ar/sheet_detector.h"

using snowy::frames::DetectionScore;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: evaluate_detection SHEET_JSON [SHEET_FRAMES [EMPTY_FRAMES [SEED]]]\n");
    return 2;
  }
  const int sheets = argc > 2 ? std::atoi(argv[2]) : 300;
  const int empties = argc > 3 ? std::atoi(argv[3]) : 1000;
  snowy::frames::FrameSetOptions options;
  if (argc > 4) options.seed = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
  cv::setNumThreads(1);
  try {
    const snowy::frames::PrintedSheet printed = snowy::frames::read_printed_sheet(argv[1]);
    const snowy::frames::FrameSet set(printed.bgr, printed.colouring_area, options);
    std::string error;
    cv::Mat rgba;
    cv::cvtColor(printed.bgr, rgba, cv::COLOR_BGR2RGBA);
    snowy::Image picture;
    picture.width = rgba.cols, picture.height = rgba.rows;
    picture.pixels.assign(rgba.data, rgba.data + rgba.total() * 4);
    const cv::Rect a = printed.colouring_area;
    auto features = snowy::ar::build_sheet_features(printed.name, picture,
                                                    {a.x, a.y, a.width, a.height}, error);
    if (!features) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    snowy::ar::SheetDetector detector;
    snowy::frames::PlainPipeline plain_pipeline;
    DetectionScore ours(set, *features), plain(set, *features), truth(set, *features);
    for (int i = 0; i < sheets + empties; ++i) {
      const bool has_sheet = i < sheets;
      const snowy::frames::Frame f = has_sheet ? set.sheet_frame(i) : set.empty_frame(i - sheets);
      cv::Mat grey;
      cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
      auto t0 = std::chrono::steady_clock::now();
      auto found = detector.detect(grey, *features);
      auto t1 = std::chrono::steady_clock::now();
      auto plain_found = plain_pipeline.find(grey, *features);
      auto t2 = std::chrono::steady_clock::now();
      ours.add(f, found ? std::optional(found->homography) : std::nullopt,
               std::chrono::duration<double, std::milli>(t1 - t0).count());
      plain.add(f, plain_found, std::chrono::duration<double, std::milli>(t2 - t1).count());
      if (has_sheet) truth.add(f, snowy::frames::truth_homography(f, *features), 0);
    }
    std::printf("%s\n%s\n%s\n", ours.summary("ours").c_str(), plain.summary("plain").c_str(),
                truth.summary("truth").c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "evaluate_detection: %s\n", e.what());
    return 1;
  }
}
