// evaluate_detection: how well the sheet detector does on the frame set (see make_frames), beside
// a plain pipeline of ORB features, brute-force matching and a RANSAC homography.
//
//   evaluate_detection [--lenses FRAMES] SHEET_JSON [SHEET_FRAMES [EMPTY_FRAMES [SEED]]]
//
// Prints, for both: the share of frames found among those where the whole sheet covers at least
// 15 % of the frame (tilted by up to 60 degrees), the frames without a sheet where a sheet was
// "found", the median and 90th percentile corner error in pixels, the median correlation of the
// capture with the true colouring, and the time per frame. Defaults: 300, 1000, seed 13.
//
// With --lenses, then the capture by lens: for sets drawn through lenses of 30 to 90 degrees
// across, FRAMES frames each, every photo captured by itself as the app captures it (its
// tracking and the AR camera's projection of the colouring area), told a lens of 60 degrees
// (what the app took before it measured the lens) and told nothing: the median correlation of the
// capture with the true colouring and the median error of the colouring area's projected corners
// against the true ones.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "platform/ar/frames/colour_score.h"
#include "platform/ar/frames/detection_score.h"
#include "platform/ar/frames/frame_set.h"
#include "platform/ar/frames/lens_capture.h"
#include "platform/ar/frames/plain_pipeline.h"
#include "platform/ar/sheet_detector.h"

using snowy::frames::DetectionScore;

// Frames of each room light whose captures are compared with the colouring.
constexpr int kColourFrames = 60;

namespace {

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The capture table by lens (see the file comment).
void capture_by_lens(const snowy::frames::PrintedSheet& printed,
                     std::shared_ptr<const snowy::ar::SheetFeatures> features, float width_m,
                     int frames, uint32_t seed) {
  const snowy::frames::LensCapture lens_capture(features, width_m, printed.colouring_area);
  std::printf(
      "capture by lens (%d frames each; 60 degrees taken as the lens, as before the "
      "lens was measured / told nothing)\n",
      frames);
  std::printf(
      "lens  captured  ZNCC 60°  ZNCC nothing  ZNCC true corners  corner px 60°  corner px nothing "
      " "
      "focal error %% (median)\n");
  for (int lens = 30; lens <= 90; lens += 10) {
    snowy::frames::FrameSetOptions options;
    options.seed = seed;
    options.horizontal_fov = static_cast<float>(lens);
    const snowy::frames::FrameSet set(printed.bgr, printed.colouring_area, options);
    const double true_focal = set.camera_matrix()(0, 0);
    std::vector<double> zncc[2], corner[2], focal_error, best;
    int captured = 0, goal = 0;
    for (int i = 0; goal < frames && i < 20 * frames; ++i) {
      const snowy::frames::Frame f = set.sheet_frame(i);
      if (!snowy::frames::in_goal(f)) continue;
      ++goal;
      const auto truth = lens_capture.area_corners(snowy::frames::truth_homography(f, *features));
      cv::Mat true_colouring;
      bool all = true;
      std::optional<snowy::frames::CaptureGeometry> g[2];
      for (int told = 0; told < 2; ++told) {
        g[told] =
            lens_capture.capture(f.bgr, told == 0 ? std::optional<float>(60.0f) : std::nullopt);
        all = all && g[told].has_value();
      }
      if (!all) continue;
      ++captured;
      for (int told = 0; told < 2; ++told) {
        const cv::Mat cut = lens_capture.cut(f.bgr, g[told]->corners);
        if (true_colouring.empty())
          cv::resize(set.true_colouring(f.truth.colouring), true_colouring, cut.size(), 0, 0,
                     cv::INTER_AREA);
        zncc[told].push_back(snowy::frames::blurred_grey_zncc(cut, true_colouring));
        for (int c = 0; c < 4; ++c)
          corner[told].push_back(cv::norm(g[told]->corners[c] - truth[c]));
      }
      best.push_back(
          snowy::frames::blurred_grey_zncc(lens_capture.cut(f.bgr, truth), true_colouring));
      focal_error.push_back(100 * std::abs(g[1]->focal_length - true_focal) / true_focal);
    }
    std::printf("%3d°  %4d/%-4d  %9.3f  %12.3f  %17.3f  %13.2f  %17.2f  %.2f\n", lens, captured,
                goal, median(zncc[0]), median(zncc[1]), median(best), median(corner[0]),
                median(corner[1]), median(focal_error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int lens_frames = 0;
  if (argc > 2 && std::string(argv[1]) == "--lenses") {
    lens_frames = std::atoi(argv[2]);
    argc -= 2, argv += 2;
  }
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: evaluate_detection [--lenses FRAMES] SHEET_JSON [SHEET_FRAMES "
                 "[EMPTY_FRAMES [SEED]]]\n");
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
    // Colours of the captures, by room light: the same frames in each light, cut through the
    // corners our detection finds.
    snowy::frames::ColourScore colours(set, printed.bgr);
    for (snowy::frames::RoomLight light : snowy::frames::kRoomLights) {
      for (int i = 0; i < std::min(sheets, kColourFrames); ++i) {
        const snowy::frames::Frame f = set.sheet_frame(i, light);
        if (!snowy::frames::in_goal(f)) continue;
        cv::Mat grey;
        cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
        if (auto found = detector.detect(grey, *features)) colours.add(light, f, found->homography);
      }
    }
    std::printf("\ncolours of the captures (CIEDE2000 against the colouring as painted):\n%s",
                colours.table().c_str());

    if (lens_frames > 0)
      capture_by_lens(printed, std::make_shared<const snowy::ar::SheetFeatures>(*features),
                      options.sheet_width_m, lens_frames, options.seed);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "evaluate_detection: %s\n", e.what());
    return 1;
  }
}
