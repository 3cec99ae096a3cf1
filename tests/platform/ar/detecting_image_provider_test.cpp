// The detecting provider on frames of the synthetic camera, whose sheet poses are known exactly:
// poses in every screen orientation, following a moving sheet, states, and bad frames.
#include "platform/ar/detecting_image_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "platform/ar/display_transform.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/core/world.h"
#include "tests/platform/ar/detection_fixture.h"

namespace snowy::ar::test {
namespace {

// A quaternion and its negative are the same rotation, so the sign of the dot product is dropped.
// The min keeps a dot product that rounds to just over 1 from turning acos into NaN. The result is
// in degrees from 0 to 180: two rotations a quarter turn apart have a dot product of 0.7071, whose
// acos is 45 degrees, doubled to 90.
float angle_between(const Quat& a, const Quat& b) {
  const float d = std::abs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  return 2 * std::acos(std::min(1.0f, d)) * 180 / 3.14159265f;
}

// Each test lays the sheet at a pose in the synthetic camera, and the provider gets only the
// rendered frame, so the pose it reports can be compared with the one that was set.
class DetectingProvider : public ::testing::Test {
 protected:
  DetectingProvider() {
    const TrainSheet& train = train_sheet();
    camera_.set_format(CameraFormat::rgba, 640, 480);
    camera_.add_sheet("train", 0.21f, train.picture);
    // When the stored features did not load, train_sheet() has recorded the failure already; the
    // check keeps the null pointer out of add_features().
    if (train.features)
      provider_.add_features(train.features, train.loaded.reference.physical_size());
    // Connected only after the train sheet is added, so messages_ holds just what is said from the
    // test body on.
    provider_.on_message = [this](const std::string& m) { messages_.push_back(m); };
  }
  // The body of a destructor runs before the members are destroyed, so the World quits while the
  // camera and the provider still exist.
  ~DetectingProvider() override { world_.quit(); }

  // Shows the sheet at the pose and lets the provider look at the frame.
  void look(const Pose& pose, double dt = 1.0 / 30) {
    camera_.set_pose("train", pose);
    time_ += dt;
    // The clock moves on by dt before the frame is handed over, so a test's first frame is at 1/30
    // s, not 0. The turn is read from the screen at each call, so a test sets the orientation
    // before it looks.
    provider_.process(camera_.acquire(world_), time_, quarter_turns(world_.screen().orientation));
  }
  // Null until something has been reported. The pointer leads into the list behind the provider's
  // span, so ask again after each look() instead of keeping it.
  const ImageObservation* seen() const {
    auto o = provider_.observations();
    return o.empty() ? nullptr : &o[0];
  }

  World world_;
  SyntheticCamera camera_;
  DetectingImageProvider provider_;
  std::vector<std::string> messages_;
  double time_ = 0;
};

TEST_F(DetectingProvider, ThePoseFromTheImageIsThePoseTheSheetLiesAtInEveryOrientation) {
  const ScreenOrientation orientations[] = {
      ScreenOrientation::landscape_left, ScreenOrientation::portrait,
      ScreenOrientation::landscape_right, ScreenOrientation::portrait_upside_down};
  const Pose poses[] = {sheet_pose({0, 0, 0.45f}), sheet_pose({0.01f, -0.01f, 0.5f}, {35, -20, 10}),
                        sheet_pose({-0.02f, 0.01f, 0.5f}, {-25, 30, 170})};
  for (ScreenOrientation orientation : orientations)
    for (const Pose& pose : poses) {
      world_.screen().orientation = orientation;
      // The pose is checked after a single frame, so a case must not begin from the smoothed pose
      // of the one before it. Reporting no frame ends that tracking first.
      provider_.no_frame();
      look(pose);
      const ImageObservation* o = seen();
      ASSERT_TRUE(o) << "orientation " << static_cast<int>(orientation);
      SCOPED_TRACE("orientation " + std::to_string(static_cast<int>(orientation)) + ", pose at " +
                   std::to_string(pose.position.z));
      EXPECT_EQ(o->name, "train");
      EXPECT_EQ(o->state, TrackingState::tracking);
      // The allowed error is small against the distance: 0.004 at 0.45 is under one percent.
      // Position and rotation are checked apart, since a wrong quarter turn could leave the centre
      // of a sheet on the axis where it was.
      EXPECT_LT(length(o->pose.position - pose.position), 0.004f)
          << "orientation " << static_cast<int>(orientation) << " found at " << o->pose.position.x
          << " " << o->pose.position.y << " " << o->pose.position.z;
      EXPECT_LT(angle_between(o->pose.rotation, pose.rotation), 3.0f)
          << "orientation " << static_cast<int>(orientation);
    }
}

TEST_F(DetectingProvider, ALargeCameraImageGivesThePoseAsWell) {
  // Looked at reduced, its corners scaled back: the pose is the one of the full image.
  camera_.set_format(CameraFormat::yuv, 1920, 1080);
  world_.screen().orientation = ScreenOrientation::portrait;
  const Pose pose = sheet_pose({0.02f, -0.01f, 0.45f}, {-20, 10, 5});
  look(pose);
  ASSERT_TRUE(seen());
  EXPECT_EQ(seen()->state, TrackingState::tracking);
  // Corners left at the reduced scale would show up here as a wrong distance: at half size with
  // the full image's focal length, a sheet at 0.45 would seem to lie at 0.9.
  EXPECT_LT(length(seen()->pose.position - pose.position), 0.004f);
  EXPECT_LT(angle_between(seen()->pose.rotation, pose.rotation), 3.0f);
}

// The synthetic camera draws through 60 degrees; frames that claim another lens, only assumed or
// given, show what the provider makes of a camera that says nothing and of one that says.
TEST_F(DetectingProvider, AnAssumedLensIsMeasuredFromTheSheetAndGivenOnesWin) {
  const Pose pose = sheet_pose({0.01f, -0.01f, 0.5f}, {35, -20, 10});
  camera_.set_pose("train", pose);
  const CameraIntrinsics right = pinhole_intrinsics(640, 480);
  struct Case {
    const char* name;
    float claimed_fov;
    bool assumed;
    float expected_focal;  // what the poses are fitted with
    bool measured;         // an estimate in use
  };
  const Case cases[] = {
      {"assumed and wrong: measured", 40, true, right.focal_length, true},
      {"assumed and right: kept as it is", 60, true, right.focal_length, false},
      {"given and wrong: used as given", 40, false, pinhole_intrinsics(640, 480, 40).focal_length,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectingImageProvider provider;
    provider.add_features(train_sheet().features, train_sheet().loaded.reference.physical_size());
    CameraImage frame = camera_.acquire(world_);
    frame.intrinsics = pinhole_intrinsics(640, 480, c.claimed_fov);
    frame.intrinsics.assumed = c.assumed;
    provider.process(frame, 1, quarter_turns(world_.screen().orientation));
    ASSERT_EQ(provider.observations().size(), 1u);
    const ImageObservation& o = provider.observations()[0];
    EXPECT_NEAR(provider.camera_intrinsics(frame).focal_length, c.expected_focal,
                0.02f * c.expected_focal);
    const auto estimate = provider.focal_length_estimate();
    EXPECT_EQ(estimate && estimate->in_use, c.measured);
    EXPECT_EQ(estimate.has_value(), c.assumed);
    if (c.assumed) {
      // Measured or kept, the pose is the sheet's.
      EXPECT_LT(length(o.pose.position - pose.position), 0.006f);
      EXPECT_LT(angle_between(o.pose.rotation, pose.rotation), 3.0f);
    }
    // Where the pose was fitted from, in normalised image coordinates: the sheet's centre.
    ASSERT_TRUE(o.in_image.known());
    const Vec2 centre = o.in_image.image_point(0, 0);
    EXPECT_GT(centre.x, 0.3f);
    EXPECT_LT(centre.x, 0.7f);
  }
  // Kept as it is means kept exactly: the same pose as from the frame that says 60 degrees.
  DetectingImageProvider assumed, given;
  for (DetectingImageProvider* p : {&assumed, &given})
    p->add_features(train_sheet().features, train_sheet().loaded.reference.physical_size());
  CameraImage frame = camera_.acquire(world_);
  given.process(frame, 1, quarter_turns(world_.screen().orientation));
  frame.intrinsics.assumed = true;
  assumed.process(frame, 1, quarter_turns(world_.screen().orientation));
  EXPECT_EQ(assumed.observations()[0].pose, given.observations()[0].pose);
}

TEST_F(DetectingProvider, ASheetSeenSquarelyLeavesTheAssumedLensAlone) {
  camera_.set_pose("train", sheet_pose({0, 0, 0.45f}));
  CameraImage frame = camera_.acquire(world_);
  frame.intrinsics = pinhole_intrinsics(640, 480, 45);
  frame.intrinsics.assumed = true;
  provider_.process(frame, 1, quarter_turns(world_.screen().orientation));
  ASSERT_FALSE(provider_.observations().empty());
  EXPECT_FALSE(provider_.focal_length_estimate());
  EXPECT_EQ(provider_.camera_intrinsics(frame).focal_length, frame.intrinsics.focal_length);
}

TEST_F(DetectingProvider, FollowsAMovingSheetThenReportsItLimitedWhenItLeaves) {
  world_.screen().orientation = ScreenOrientation::landscape_left;
  EXPECT_TRUE(provider_.observations().empty());  // nothing reported before it is seen
  Pose pose;
  // 41 frames in which t runs from 0 to 1. Each step moves the sheet 0.0015 sideways and turns it
  // by 0.5, 0.75 and 1 about its three angles. Only the state is checked on the way, because the
  // smoothed pose trails the moving sheet.
  for (int i = 0; i <= 40; ++i) {
    const float t = i / 40.0f;
    pose = sheet_pose({-0.03f + 0.06f * t, 0.01f * std::sin(6 * t), 0.48f + 0.05f * t},
                      {20 * t, -15 + 30 * t, 40 * t});
    look(pose);
    ASSERT_TRUE(seen()) << "frame " << i;
    EXPECT_EQ(seen()->state, TrackingState::tracking) << "frame " << i;
  }
  // The smoothed pose catches up with the sheet once it rests.
  for (int i = 0; i < 15; ++i) look(pose);
  EXPECT_LT(length(seen()->pose.position - pose.position), 0.004f);
  EXPECT_LT(angle_between(seen()->pose.rotation, pose.rotation), 3.0f);

  // Half over the frame's edge: still followed, but only partly seen.
  look(sheet_pose({0.16f, 0, 0.4f}, {0, 0, 40}));
  // The state is read after a second frame at the edge, so the sheet has to be followed from one
  // partly seen position to the next.
  look(sheet_pose({0.17f, 0, 0.4f}, {0, 0, 40}));
  ASSERT_TRUE(seen());
  EXPECT_EQ(seen()->state, TrackingState::limited);
  // Gone from view: limited (found before), with its last pose.
  look(sheet_pose({2, 0, 0.4f}));
  EXPECT_EQ(seen()->state, TrackingState::limited);
  // Back: tracking again.
  look(sheet_pose({0, 0, 0.4f}));
  // One frame with the whole sheet in view is enough to leave the limited state.
  EXPECT_EQ(seen()->state, TrackingState::tracking);
}

TEST_F(DetectingProvider, AnOverlappedSearchIsTakenByTheFirstFrameAfterItIsDone) {
  provider_.set_search_overlap(true);
  world_.screen().orientation = ScreenOrientation::landscape_left;
  auto pose_at = [](float t) { return sheet_pose({-0.02f + 0.01f * t, 0, 0.45f}, {10, 5 * t, 0}); };
  look(pose_at(0));
  EXPECT_TRUE(provider_.searching());
  EXPECT_EQ(seen(), nullptr) << "the frame goes on without the search's result";
  provider_.wait_for_search();
  EXPECT_EQ(seen(), nullptr) << "a result is taken by a frame, not in between";
  // The next frame follows the found sheet from the searched frame into its own.
  look(pose_at(1));
  EXPECT_FALSE(provider_.searching());
  ASSERT_TRUE(seen());
  EXPECT_EQ(seen()->state, TrackingState::tracking);
  for (int i = 2; i < 12; ++i) {
    look(pose_at(static_cast<float>(i)));
    ASSERT_TRUE(seen());
    EXPECT_EQ(seen()->state, TrackingState::tracking) << "frame " << i;
    EXPECT_FALSE(provider_.searching()) << "a followed sheet needs no search";
  }
  EXPECT_LT(length(seen()->pose.position - pose_at(11).position), 0.006f);

  // Lost: limited at once, searched for again in the worker, found again a frame later.
  look(sheet_pose({2, 0, 0.4f}));
  EXPECT_EQ(seen()->state, TrackingState::limited);
  provider_.wait_for_search();
  look(sheet_pose({2.1f, 0, 0.4f}));  // the search found nothing; a new one starts
  EXPECT_EQ(seen()->state, TrackingState::limited);
  provider_.wait_for_search();
  look(pose_at(0));  // takes that empty result, searches this frame
  EXPECT_TRUE(provider_.searching());
  EXPECT_EQ(seen()->state, TrackingState::limited);
  provider_.wait_for_search();
  look(pose_at(0.5f));
  EXPECT_FALSE(provider_.searching());
  EXPECT_EQ(seen()->state, TrackingState::tracking);
}

TEST_F(DetectingProvider, WithoutOverlapTheFrameThatSearchesReportsWhatItFound) {
  ASSERT_FALSE(provider_.search_overlap());  // the default
  look(sheet_pose({0, 0, 0.45f}));
  EXPECT_FALSE(provider_.searching());
  ASSERT_TRUE(seen());
  EXPECT_EQ(seen()->state, TrackingState::tracking);
}

TEST_F(DetectingProvider, NoFrameOrABadFrameReportsNoneAndNeverFails) {
  look(sheet_pose({0, 0, 0.4f}));
  ASSERT_TRUE(seen());
  provider_.no_frame();
  EXPECT_EQ(seen()->state, TrackingState::none);
  // A frame whose planes hold too few bytes.
  CameraImage broken;
  broken.width = 640, broken.height = 480, broken.version = 99;
  broken.rgba.rewrite().resize(100);
  provider_.process(broken, 10, 0);
  EXPECT_EQ(seen()->state, TrackingState::none);
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.back().find("too few bytes"), std::string::npos) << messages_.back();
  // Frames of another size: said once, and the sheet is found in them.
  look(sheet_pose({0, 0, 0.4f}));
  camera_.set_format(CameraFormat::yuv, 800, 600);
  look(sheet_pose({0, 0, 0.4f}));
  EXPECT_NE(messages_.back().find("changed size from 640 x 480 to 800 x 600"), std::string::npos)
      << messages_.back();
  EXPECT_EQ(seen()->state, TrackingState::tracking);
}

// A second printed sheet: a poster of shapes and numbers, nothing like the train sheet.
Image poster() {
  cv::Mat bgr(840, 600, CV_8UC3, cv::Scalar(235, 240, 245));
  // The fixed seed matters: the poster is drawn once for the reference image and once for the
  // camera, and both must be the same picture for it to be found.
  cv::RNG rng(7);
  // The shapes take turns by i % 3: i = 0 draws a disc, 1 a rectangle's outline and 2 a number.
  // Those that reach past the edge are clipped by OpenCV.
  for (int i = 0; i < 160; ++i) {
    const cv::Point c(rng.uniform(0, 600), rng.uniform(0, 840));
    const cv::Scalar colour(rng.uniform(0, 200), rng.uniform(0, 200), rng.uniform(0, 200));
    if (i % 3 == 0)
      cv::circle(bgr, c, rng.uniform(5, 30), colour, cv::FILLED, cv::LINE_AA);
    else if (i % 3 == 1)
      cv::rectangle(bgr, c, c + cv::Point(rng.uniform(8, 50), rng.uniform(8, 50)), colour, 3);
    else
      cv::putText(bgr, std::to_string(rng.uniform(10, 999)), c, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                  colour, 3, cv::LINE_AA);
  }
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  Image out;
  out.width = rgba.cols, out.height = rgba.rows;
  // Copies the pixels as one block, 600 x 840 x 4 bytes, which needs rows without gaps between
  // them. A matrix newly allocated by cvtColor has none.
  out.pixels.assign(rgba.data, rgba.data + rgba.total() * 4);
  return out;
}

TEST_F(DetectingProvider, EachSheetOfTheLibraryIsReportedByItsOwnName) {
  // An empty string means that the image was taken; otherwise the string is the error.
  ASSERT_EQ(provider_.add_reference({"poster", 0.2f, make_texture(poster(), "poster")}), "");
  camera_.add_sheet("poster", 0.2f, poster());
  camera_.set_pose("poster", sheet_pose({5, 0, 0.45f}));  // out of view
  look(sheet_pose({0, 0, 0.45f}));
  // The poster is in the library but has not been seen yet, so it has no entry at all, not even
  // one with state none.
  ASSERT_EQ(provider_.observations().size(), 1u);
  EXPECT_EQ(provider_.observations()[0].name, "train");
  // The train sheet goes, the poster comes.
  camera_.set_pose("poster", sheet_pose({0, 0, 0.45f}, {10, 0, -15}));
  // look() moves only the train sheet; the poster keeps the pose set just above, so a single frame
  // shows the exchange.
  look(sheet_pose({5, 0, 0.45f}));
  auto o = provider_.observations();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].name, "train");
  EXPECT_EQ(o[0].state, TrackingState::limited);
  EXPECT_EQ(o[1].name, "poster");
  EXPECT_EQ(o[1].state, TrackingState::tracking);
  EXPECT_LT(length(o[1].pose.position - Vec3{0, 0, 0.45f}), 0.005f);
}

// With a search interval, a sheet that comes while another is followed is found by the first
// search once the interval has passed since the last; with nothing followed every frame searches.
TEST_F(DetectingProvider, WhileASheetIsFollowedTheOthersAreSearchedForOnlyEachInterval) {
  ASSERT_EQ(provider_.add_reference({"poster", 0.2f, make_texture(poster(), "poster")}), "");
  camera_.add_sheet("poster", 0.2f, poster());
  const Pose train_here = sheet_pose({-0.1f, 0, 0.55f}),
             poster_here = sheet_pose({0.11f, 0, 0.55f});
  const Pose away = sheet_pose({5, 0, 0.45f});
  auto poster_seen = [this] {
    for (const ImageObservation& o : provider_.observations())
      if (o.name == "poster") return o.state == TrackingState::tracking;
    return false;
  };
  for (double interval : {0.0, 0.5}) {
    SCOPED_TRACE("interval " + std::to_string(interval));
    provider_.set_search_interval(interval);
    camera_.set_pose("poster", away);
    look(away, 10);    // nothing in view: every sheet lost
    look(train_here);  // searched and found; the poster is not there
    ASSERT_TRUE(seen());
    ASSERT_EQ(seen()->state, TrackingState::tracking);
    camera_.set_pose("poster", poster_here);
    const double dt = 1.0 / 32;  // exact in binary: the interval is a whole number of frames
    int frames = 0;
    while (!poster_seen() && frames < 30) {
      ++frames;
      look(sheet_pose({-0.1f + 0.0005f * frames, 0, 0.55f}), dt);  // a new picture every frame
    }
    const int due = interval > 0 ? static_cast<int>(interval / dt) : 1;
    EXPECT_EQ(frames, due) << "the poster's frame";
    EXPECT_EQ(seen()->state, TrackingState::tracking) << "the train sheet stays followed";

    // Nothing followed: the next frame searches, whatever the interval.
    camera_.set_pose("poster", away);
    look(away);
    ASSERT_FALSE(poster_seen());
    camera_.set_pose("poster", poster_here);
    look(away);
    EXPECT_TRUE(poster_seen());
  }
}

// The search's detector takes the options given: a check no picture can pass finds nothing; a
// small RANSAC budget still finds the sheet seen squarely.
TEST_F(DetectingProvider, TheSearchUsesTheDetectorOptionsGiven) {
  SheetDetector::Options impossible;
  impossible.min_appearance = 1.5;
  provider_.set_detector_options(impossible);
  look(sheet_pose({0, 0, 0.45f}));
  EXPECT_EQ(seen(), nullptr) << "never found, so never reported";
  SheetDetector::Options small_budget;
  small_budget.search_iterations = 50;
  provider_.set_detector_options(small_budget);
  look(sheet_pose({0.01f, 0, 0.45f}));
  ASSERT_TRUE(seen());
  EXPECT_EQ(seen()->state, TrackingState::tracking);
}

TEST_F(DetectingProvider, ARefusedReferenceImageIsNamedOnceAndNeverReported) {
  // A picture of one even colour has no detail to recognise it by, so it is refused.
  ReferenceImage blank{"blank", 0.21f, make_texture(Image(300, 420, Rgba{240, 240, 240, 255}))};
  const std::string error = provider_.add_reference(blank);
  EXPECT_NE(error.find("\"blank\""), std::string::npos) << error;
  provider_.add_reference(blank);
  // Both attempts are refused with the same text, and the exact comparison shows that the second
  // added no message.
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), error), 1);
  look(sheet_pose({0, 0, 0.4f}));
  ASSERT_EQ(provider_.observations().size(), 1u);
  EXPECT_EQ(seen()->name, "train");
}

TEST_F(DetectingProvider, AReferenceImageReadsItsStoredFeaturesOrComputesThem) {
  DetectingImageProvider fresh;
  std::vector<std::string> said;
  fresh.on_message = [&](const std::string& m) { said.push_back(m); };
  // A copy, because the name and the features path are changed below and the loaded sheet is
  // shared by the whole test program.
  ReferenceImage train = train_sheet().loaded.reference;
  EXPECT_EQ(fresh.add_reference(train), "");
  // Silence is the sign that the stored features were read: falling back to computing them gives a
  // message, as the second half shows.
  EXPECT_TRUE(said.empty());
  train.name = "train again";
  train.features_path = train_json();  // not a features file: computed afresh, and said so
  // Unusable stored features are no reason to refuse the image: the result is still empty, and the
  // message is the only trace.
  EXPECT_EQ(fresh.add_reference(train), "");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("\"train again\""), std::string::npos) << said[0];
}

}  // namespace
}  // namespace snowy::ar::test
