// `snowy capture`'s path: photos of the frame set in, the colouring area out, lined up with the
// colouring the child made.
#include "sim/device/photo_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/core/persistence.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/frames/colour_difference.h"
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
                           const std::string& sheet = "train",
                           const std::string& assets = kAssets) {
  PhotoCaptureOptions options;
  options.photo = photo;
  options.out = out;
  options.sheet = sheet;
  options.assets_dir = assets;
  return capture_photo(options);
}

// How well a capture matches the true colouring, and how well the cut through the true corners
// does (the best the frame allows under its light, blur, noise and the hand), at the capture's
// size.
struct CaptureScore {
  double zncc = 0, best = 0;
};

CaptureScore score(const frames::FrameSet& set, const frames::Frame& frame,
                   const cv::Mat& picture) {
  cv::Mat truth, ideal;
  cv::resize(set.true_colouring(frame.truth.colouring), truth, picture.size(), 0, 0,
             cv::INTER_AREA);
  const cv::Mat cut = frames::cut_colouring_area(
      frame.bgr, frames::truth_homography(frame, train_outline()), set.colouring_area());
  cv::resize(cut, ideal, picture.size(), 0, 0, cv::INTER_LINEAR);
  const double sigma = 2.0 * picture.cols / 200;
  return {frames::blurred_grey_zncc(picture, truth, sigma),
          frames::blurred_grey_zncc(ideal, truth, sigma)};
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
    const auto [zncc, best] = score(frame_set(), frame, picture);
    EXPECT_GE(zncc, std::min(0.8, best - 0.05)) << "frame " << i << " (best " << best << ")";
    ++captured;
  }
  EXPECT_EQ(captured, 6);
}

// Under a warm lamp, in a dim room or with a lamp on one side, the picture shows the colours as
// the child painted them, nearly as close as the same photo taken in plain white light does.
TEST(PhotoCapture, TakesTheRoomsLightOutOfTheColours) {
  snowy::testing::TempDir dir;
  auto capture_difference = [&](const frames::Frame& frame, const std::string& name) {
    const std::string out = dir / (name + ".png");
    const PhotoCaptureResult result = capture(write_jpeg(dir, frame, 0), out);
    if (result.kind != PhotoCaptureResult::captured) return -1.0;  // not found in this light
    return frames::median_colour_difference(cv::imread(out, cv::IMREAD_COLOR),
                                            frame_set().true_colouring(frame.truth.colouring));
  };
  for (frames::RoomLight light :
       {frames::RoomLight::warm, frames::RoomLight::dim, frames::RoomLight::uneven}) {
    SCOPED_TRACE(frames::to_string(light));
    int captured = 0;
    for (int i = 0; captured < 2 && i < 20; ++i) {
      const frames::Frame frame = frame_set().sheet_frame(i, light);
      if (!frames::in_goal(frame)) continue;
      const double corrected = capture_difference(frame, "lit");
      const double plain =
          capture_difference(frame_set().sheet_frame(i, frames::RoomLight::plain), "plain");
      if (corrected < 0 || plain < 0) continue;
      const cv::Mat as_lit =
          frames::cut_colouring_area(frame.bgr, frames::truth_homography(frame, train_outline()),
                                     frame_set().colouring_area());
      EXPECT_LT(corrected, plain + 1.5) << "frame " << i;  // a dim room lifts the noise too
      EXPECT_LT(corrected, 0.5 * frames::median_colour_difference(
                                     as_lit, frame_set().true_colouring(frame.truth.colouring)))
          << "frame " << i;
      ++captured;
    }
    EXPECT_EQ(captured, 2);
  }
}

// Photos through lenses from narrow to wide, the app told nothing of them: the lens is measured
// from the sheet, and the capture lines up with the colouring as at 60 degrees.
TEST(PhotoCapture, LinesUpThroughEveryLensTheAppIsNotToldOf) {
  snowy::testing::TempDir dir;
  const frames::PrintedSheet sheet = frames::read_printed_sheet(kAssets + "/sheets/train.json");
  for (const float lens : {30.0f, 45.0f, 75.0f, 90.0f}) {
    frames::FrameSetOptions options;
    options.horizontal_fov = lens;
    const frames::FrameSet set(sheet.bgr, sheet.colouring_area, options);
    int captured = 0;
    for (int i = 0; captured < 2 && i < 20; ++i) {
      const frames::Frame frame = set.sheet_frame(i);
      if (!frames::in_goal(frame)) continue;
      const std::string out = dir / "capture.png";
      const PhotoCaptureResult result = capture(write_jpeg(dir, frame, i), out);
      // A frame whose sheet the detector misses (one in forty) says nothing of the lens.
      if (result.kind == PhotoCaptureResult::no_sheet) continue;
      ASSERT_EQ(result.kind, PhotoCaptureResult::captured)
          << lens << " degrees, frame " << i << ": " << result.message;
      const cv::Mat picture = cv::imread(out, cv::IMREAD_COLOR);
      ASSERT_FALSE(picture.empty());
      const auto [zncc, best] = score(set, frame, picture);
      EXPECT_GE(zncc, std::min(0.85, best - 0.05))
          << lens << " degrees, frame " << i << " (best " << best << ")";
      ++captured;
    }
    EXPECT_EQ(captured, 2) << lens << " degrees";
  }
}

// A real photograph: the graffiti wall of OpenCV's sample data (Debian's opencv-doc), its
// first view as the printed sheet and its third, taken from about 40 degrees aside, as the photo,
// with the true homography between them that ships beside them.
const std::string kOpenCvData = "/usr/share/doc/opencv-doc/examples/data";

// An assets folder of the app's own with one more sheet: links to every entry of the app's, and
// a sheets folder holding the app's sheets and the new one.
std::string assets_with_sheet(const snowy::testing::TempDir& dir, const std::string& name,
                              const cv::Mat& picture, cv::Rect area, double width_m) {
  namespace fs = std::filesystem;
  const fs::path root = dir / "assets";
  fs::create_directories(root / "sheets");
  for (const fs::directory_entry& e : fs::directory_iterator(kAssets))
    if (e.path().filename() != "sheets")
      fs::create_directory_symlink(e.path(), root / e.path().filename());
  for (const fs::directory_entry& e : fs::directory_iterator(kAssets + "/sheets"))
    fs::create_symlink(e.path(), root / "sheets" / e.path().filename());
  cv::imwrite((root / "sheets" / (name + ".png")).string(), picture);
  std::ofstream(root / "sheets" / (name + ".json"))
      << "{\"name\": \"" << name << "\", \"picture\": \"" << name
      << ".png\", \"width_m\": " << width_m << ", \"colouring_area\": {\"x\": " << area.x
      << ", \"y\": " << area.y << ", \"width\": " << area.width << ", \"height\": " << area.height
      << "}}";
  return root.string();
}

TEST(PhotoCapture, LinesUpOnARealPhotographTakenFromAside) {
  const cv::Mat wall = cv::imread(kOpenCvData + "/graf1.png", cv::IMREAD_COLOR);
  const cv::Mat photo_bgr = cv::imread(kOpenCvData + "/graf3.png", cv::IMREAD_COLOR);
  cv::FileStorage truth_file(kOpenCvData + "/H1to3p.xml", cv::FileStorage::READ);
  ASSERT_FALSE(wall.empty() || photo_bgr.empty() || !truth_file.isOpened())
      << "OpenCV's sample data is missing: install opencv-doc (scripts/setup.sh)";
  cv::Mat h13;
  truth_file["H13"] >> h13;
  ASSERT_EQ(h13.size(), cv::Size(3, 3));
  // The part of the wall that the third view holds whole is the sheet; its middle is the
  // colouring area.
  const cv::Rect sheet_rect(100, 100, 600, 460);
  const cv::Rect area(150, 115, 300, 230);
  snowy::testing::TempDir dir;
  const std::string assets =
      assets_with_sheet(dir, "graffiti", wall(sheet_rect).clone(), area, 0.6);
  const std::string out = dir / "capture.png";
  const PhotoCaptureResult result = capture(kOpenCvData + "/graf3.png", out, "graffiti", assets);
  ASSERT_EQ(result.kind, PhotoCaptureResult::captured) << result.message;
  const cv::Mat picture = cv::imread(out, cv::IMREAD_COLOR);
  ASSERT_FALSE(picture.empty());

  // The cut through the true homography, at the capture's size (pixel centres at integers).
  const double sx = double(area.width) / picture.cols, sy = double(area.height) / picture.rows;
  const cv::Matx33d capture_to_sheet(sx, 0, sheet_rect.x + area.x + 0.5 * sx - 0.5, 0, sy,
                                     sheet_rect.y + area.y + 0.5 * sy - 0.5, 0, 0, 1);
  cv::Mat ideal;
  cv::warpPerspective(photo_bgr, ideal, cv::Mat(cv::Matx33d(h13) * capture_to_sheet),
                      picture.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);
  const double zncc = frames::blurred_grey_zncc(picture, ideal, 2.0 * picture.cols / 200);
  std::printf("graffiti: capture ZNCC %.3f against the cut through the true homography\n", zncc);
  EXPECT_GE(zncc, 0.85);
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
