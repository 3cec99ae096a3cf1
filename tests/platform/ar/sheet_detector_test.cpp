// The detector on the frame set: found where it should be, nowhere else, in the right place.
#include "platform/ar/sheet_detector.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/frames/detection_score.h"
#include "tests/platform/ar/detection_fixture.h"

namespace snowy::ar::test {
namespace {

TEST(SheetDetector, FindsTheColouredSheetOnDesksAndCutsItsColouringAreaOut) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  // One detector serves the whole run, so anything it kept from one frame would affect the next.
  SheetDetector detector;
  frames::DetectionScore score(*train.frames, *train.features);
  for (int i = 0; i < 160; ++i) {
    const frames::Frame frame = train.frames->sheet_frame(i);
    if (!frames::in_goal(frame)) continue;
    auto found = detector.detect(grey(frame.bgr), *train.features);
    // A miss is scored too, as nullopt; left out, it could not lower the found share.
    score.add(frame, found ? std::optional(found->homography) : std::nullopt, 0);
  }
  SCOPED_TRACE(score.summary("detector"));
  // Frames outside the goal were skipped above, so this makes sure that the shares below rest on
  // at least 120 of the 160.
  ASSERT_GE(score.goal_frames(), 120);
  EXPECT_GE(score.found_share(), 0.95);
  EXPECT_EQ(score.misplaced(), 0);
  EXPECT_LE(score.median_corner_error(), 1.5);
  EXPECT_GE(score.median_zncc(), 0.8);
}

TEST(SheetDetector, FindsNoSheetOnDesksWithoutOne) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  SheetDetector detector;
  for (int i = 0; i < 150; ++i)
    EXPECT_FALSE(detector.detect(grey(train.frames->empty_frame(i).bgr), *train.features))
        << "empty frame " << i;
  // Blank, flat and noisy frames give no features or none that agree.
  cv::Mat noise(480, 640, CV_8U);
  // The upper bound is exclusive: values run from 0 to 255.
  cv::randu(noise, 0, 256);
  for (const cv::Mat& frame : {cv::Mat(480, 640, CV_8U, cv::Scalar(0)),
                               cv::Mat(480, 640, CV_8U, cv::Scalar(255)), noise, cv::Mat()})
    EXPECT_FALSE(detector.detect(frame, *train.features));
}

TEST(SheetDetector, ReportsWhetherTheWholeSheetIsInside) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  SheetDetector detector;
  int over_edge_found = 0;
  // i takes the 17 values 6, 13, ... 118.
  for (int i = 6; i < 120; i += 7) {  // every seventh frame runs over the frame's edge
    const frames::Frame frame = train.frames->sheet_frame(i);
    ASSERT_FALSE(frame.truth.inside);
    // A sheet that is cut off may be missed; what is judged is the flag on those found. The count
    // below keeps the test from passing with hardly any found: 8 of 17 are needed.
    if (auto found = detector.detect(grey(frame.bgr), *train.features)) {
      ++over_edge_found;
      EXPECT_FALSE(found->inside) << "frame " << i;
    }
  }
  EXPECT_GE(over_edge_found, 8);
}

TEST(PlausibleQuad, TurnsAwayOutlinesNoPageCouldHave) {
  const cv::Size frame(640, 480);
  using Q = std::array<cv::Point2f, 4>;
  // Corners run top left, top right, bottom right, bottom left, which is clockwise on screen as y
  // points down. The mirrored case has the same four points in the opposite sense, so only their
  // order can tell it from the first. In the concave case the third corner, (150, 100), lies
  // inside the triangle of the other three. The sliver is 400 by 4 pixels and the speck 10 by 12.
  struct Case {
    const char* what;
    Q quad;
    bool plausible;
  } cases[] = {
      {"a page seen squarely", Q{{{100, 50}, {300, 50}, {300, 330}, {100, 330}}}, true},
      {"a page in perspective", Q{{{150, 60}, {330, 80}, {380, 400}, {90, 380}}}, true},
      {"mirrored (seen through the paper)", Q{{{300, 50}, {100, 50}, {100, 330}, {300, 330}}},
       false},
      {"crossed over itself", Q{{{100, 50}, {300, 330}, {300, 50}, {100, 330}}}, false},
      {"concave", Q{{{100, 50}, {300, 50}, {150, 100}, {100, 330}}}, false},
      {"a sliver", Q{{{100, 50}, {500, 50}, {500, 54}, {100, 54}}}, false},
      {"a speck", Q{{{100, 50}, {110, 50}, {110, 62}, {100, 62}}}, false},
      {"far outside the frame", Q{{{1e5f, 0}, {2e5f, 0}, {2e5f, 1e5f}, {1e5f, 1e5f}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(plausible_quad(c.quad, frame), c.plausible) << c.what;
}

// A real photograph (OpenCV's sample data, Debian's opencv-doc): a printed box among other
// packets, taken as a sheet whose middle is the colouring area. It covers about an eighth of the
// frame, below the smallest sheet the features reach (a sheet covering 15 % of a frame): it is
// refused at matching, before any check. Found by features made at its own size, its outline
// passes the page check and its look passes the appearance check: the checks do not refuse it.
TEST(SheetDetector, ARealBoxTooSmallInTheFrameIsRefusedAtMatchingNotByTheChecks) {
  const std::string data = "/usr/share/doc/opencv-doc/examples/data";
  const cv::Mat box = cv::imread(data + "/box.png", cv::IMREAD_COLOR);
  const cv::Mat scene = cv::imread(data + "/box_in_scene.png", cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(box.empty() || scene.empty())
      << "OpenCV's sample data is missing: install opencv-doc (scripts/setup.sh)";
  cv::Mat rgba;
  cv::cvtColor(box, rgba, cv::COLOR_BGR2RGBA);
  Image picture(rgba.cols, rgba.rows);
  picture.pixels.assign(rgba.data, rgba.data + rgba.total() * 4);
  std::string error;
  const auto features = build_sheet_features(
      "box", picture, {box.cols / 4, box.rows / 4, box.cols / 2, box.rows / 2}, error);
  ASSERT_TRUE(features) << error;
  SheetDetector detector;
  EXPECT_FALSE(detector.detect(scene, *features));

  // The box's own features at its printed size, matched into the scene.
  cv::Mat box_grey;
  cv::cvtColor(box, box_grey, cv::COLOR_BGR2GRAY);
  const cv::Ptr<cv::ORB> orb = cv::ORB::create(2000);
  std::vector<cv::KeyPoint> box_points, scene_points;
  cv::Mat box_descriptors, scene_descriptors;
  orb->detectAndCompute(box_grey, cv::noArray(), box_points, box_descriptors);
  orb->detectAndCompute(scene, cv::noArray(), scene_points, scene_descriptors);
  std::vector<std::vector<cv::DMatch>> pairs;
  cv::BFMatcher(cv::NORM_HAMMING).knnMatch(box_descriptors, scene_descriptors, pairs, 2);
  std::vector<cv::Point2f> from, to;
  for (const auto& p : pairs)
    if (p.size() == 2 && p[0].distance < 0.8f * p[1].distance) {
      from.push_back(box_points[p[0].queryIdx].pt);
      to.push_back(scene_points[p[0].trainIdx].pt);
    }
  cv::RNG& rng = cv::theRNG();
  rng.state = 1;
  const cv::Mat found = cv::findHomography(from, to, cv::RANSAC, 4.0);
  ASSERT_FALSE(found.empty());
  const cv::Matx33d h(found);
  const auto outline = project_outline(*features, h);
  EXPECT_TRUE(plausible_quad(outline, scene.size()));
  EXPECT_GE(appearance_check(scene, *features, h), SheetDetector::Options{}.min_appearance);
  const double covered = cv::contourArea(std::vector<cv::Point2f>(outline.begin(), outline.end()));
  EXPECT_LT(covered / scene.total(), 0.15);
}

}  // namespace
}  // namespace snowy::ar::test
