// `snowy capture`'s path: photos of the frame set in, the colouring area out, lined up with the
// colouring the child made.
#include "sim/device/photo_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/frames/detection_score.h"
#include "platform/ar/frames/frame_set.h"
#include "tests/support/temp_dir.h"

namespace snowy::sim {
namespace {

const std::string kAssets = std::string(SNOWY_SOURCE_DIR) + "/assets";

const frames::FrameSet& frame_set() {
  static const frames::FrameSet* set = [] {
    const frames::PrintedSheet sheet = frames::read_printed_sheet(kAssets + "/sheets/train.json");
    return new frames::FrameSet(sheet.bgr, sheet.colouring_area);
  }();
  return *set;
}

std::string write_jpeg(const snowy::testing::TempDir& dir, const frames::Frame& frame, int i) {
  const std::string path = dir / ("photo" + std::to_string(i) + ".jpg");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(frame.jpeg.data()),
             static_cast<std::streamsize>(frame.jpeg.size()));
  return path;
}

// The sheet's size is all truth_homography reads of its features.
const ar::SheetFeatures& train_outline() {
  static const ar::SheetFeatures* outline = [] {
    auto* f = new ar::SheetFeatures;
    const cv::Mat& sheet = frame_set().coloured_sheet(0);
    f->picture_width = sheet.cols;
    f->picture_height = sheet.rows;
    return f;
  }();
  return *outline;
}

PhotoCaptureResult capture(const std::string& photo, const std::string& out,
                           const std::string& sheet = "train") {
  PhotoCaptureOptions options;
  options.photo = photo;
  options.out = out;
  options.sheet = sheet;
  options.assets_dir = kAssets;
  return capture_photo(options);
}

TEST(PhotoCapture, CutsTheColouringAreaOutOfPhotosAsTheChildColouredIt) {
  snowy::testing::TempDir dir;
  int captured = 0;
  for (int i = 0; captured < 6 && i < 40; ++i) {
    const frames::Frame frame = frame_set().sheet_frame(i);
    if (!frames::in_goal(frame)) continue;
    const std::string out = dir / ("capture" + std::to_string(i) + ".png");
    const PhotoCaptureResult result = capture(write_jpeg(dir, frame, i), out);
    ASSERT_EQ(result.kind, PhotoCaptureResult::captured) << "frame " << i << ": " << result.message;
    const cv::Mat picture = cv::imread(out, cv::IMREAD_COLOR);
    ASSERT_FALSE(picture.empty());
    cv::Mat truth;
    cv::resize(frame_set().true_colouring(frame.truth.colouring), truth, picture.size(), 0, 0,
               cv::INTER_AREA);
    // The same comparison, at the same size, for the cut made through the true corners: the
    // best the frame allows under its light, blur, noise and the hand.
    cv::Mat ideal;
    const cv::Mat cut = frames::cut_colouring_area(
        frame.bgr, frames::truth_homography(frame, train_outline()), frame_set().colouring_area());
    cv::resize(cut, ideal, picture.size(), 0, 0, cv::INTER_LINEAR);
    const double zncc = frames::blurred_grey_zncc(picture, truth, 2.0 * picture.cols / 200);
    const double best = frames::blurred_grey_zncc(ideal, truth, 2.0 * picture.cols / 200);
    EXPECT_GE(zncc, std::min(0.8, best - 0.05)) << "frame " << i << " (best " << best << ")";
    ++captured;
  }
  EXPECT_EQ(captured, 6);
}

TEST(PhotoCapture, SaysWhyWhenThereIsNothingToCapture) {
  snowy::testing::TempDir dir;
  const std::string out = dir / "out.png";
  const PhotoCaptureResult empty = capture(write_jpeg(dir, frame_set().empty_frame(0), 0), out);
  EXPECT_EQ(empty.kind, PhotoCaptureResult::no_sheet);
  EXPECT_NE(empty.message.find("no sheet \"train\" found"), std::string::npos) << empty.message;
  EXPECT_FALSE(std::filesystem::exists(out));

  const PhotoCaptureResult missing = capture(dir / "missing.jpg", out);
  EXPECT_EQ(missing.kind, PhotoCaptureResult::failed);
  EXPECT_EQ(missing.message, (dir / "missing.jpg") + ": cannot read the file");

  const std::string photo = write_jpeg(dir, frame_set().sheet_frame(0), 1);
  const PhotoCaptureResult unknown = capture(photo, out, "no such sheet");
  EXPECT_EQ(unknown.kind, PhotoCaptureResult::failed);
  EXPECT_NE(unknown.message.find("no such sheet.json"), std::string::npos) << unknown.message;

  const PhotoCaptureResult unwritable = capture(photo, dir / "no/folder/out.png");
  EXPECT_EQ(unwritable.kind, PhotoCaptureResult::failed);
  EXPECT_NE(unwritable.message.find("cannot write"), std::string::npos) << unwritable.message;
}

}  // namespace
}  // namespace snowy::sim
