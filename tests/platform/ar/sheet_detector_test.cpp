// The detector on the frame set: found where it should be, nowhere else, in the right place.
#include "platform/ar/sheet_detector.h"

#include <gtest/gtest.h>

#include "platform/ar/frames/detection_score.h"
#include "tests/platform/ar/detection_fixture.h"

namespace snowy::ar::test {
namespace {

TEST(SheetDetector, FindsTheColouredSheetOnDesksAndCutsItsColouringAreaOut) {
  const TrainSheet& train = train_sheet();
  ASSERT_TRUE(train.features);
  SheetDetector detector;
  frames::DetectionScore score(*train.frames, *train.features);
  for (int i = 0; i < 160; ++i) {
    const frames::Frame frame = train.frames->sheet_frame(i);
    if (!frames::in_goal(frame)) continue;
    auto found = detector.detect(grey(frame.bgr), *train.features);
    score.add(frame, found ? std::optional(found->homography) : std::nullopt, 0);
  }
  SCOPED_TRACE(score.summary("detector"));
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
  for (int i = 6; i < 120; i += 7) {  // every seventh frame runs over the frame's edge
    const frames::Frame frame = train.frames->sheet_frame(i);
    ASSERT_FALSE(frame.truth.inside);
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

}  // namespace
}  // namespace snowy::ar::test
