// The focal length from a page's corners: through lenses narrow to wide, in noise, and what a
// page seen squarely or a mistracked one does to the running estimate (nothing).
#include "platform/ar/focal_length_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/calib3d.hpp>

namespace snowy::ar {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kAspect = 0.21 / 0.297;  // an A4 page, upright

double focal_for(double fov_degrees) {
  return 0.5 * kWidth / std::tan(fov_degrees * std::numbers::pi / 360);
}

// The corners of the page (0.21 m wide) at `distance` metres, tilted by `tilt` degrees about an
// axis at `axis` degrees in its plane, seen through a centred pinhole of focal length f; with
// Gaussian noise of `noise` pixels from `rng`.
std::array<cv::Point2f, 4> page_corners(double f, double tilt, double axis, double distance,
                                        double noise = 0, cv::RNG* rng = nullptr) {
  const double w = 0.21, h = w / kAspect;
  const double a = axis * std::numbers::pi / 180, t = tilt * std::numbers::pi / 180;
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(std::cos(a), std::sin(a), 0) * t, r);
  const cv::Vec3d plane[4] = {
      {-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
  std::array<cv::Point2f, 4> out;
  for (int i = 0; i < 4; ++i) {
    const cv::Vec3d c = r * plane[i] + cv::Vec3d(0.01, -0.02, distance);
    double x = 0.5 * (kWidth - 1) + f * c[0] / c[2], y = 0.5 * (kHeight - 1) + f * c[1] / c[2];
    if (rng) x += rng->gaussian(noise), y += rng->gaussian(noise);
    out[i] = {static_cast<float>(x), static_cast<float>(y)};
  }
  return out;
}

TEST(FocalLength, TiltedPagesGiveTheLensFromNarrowToWide) {
  struct Case {
    double fov, tilt, axis, distance;
  };
  const Case cases[] = {{30, 40, 10, 0.9},
                        {45, 25, 80, 0.6},
                        {60, 35, 45, 0.45},
                        {75, 50, 130, 0.35},
                        {90, 30, 200, 0.3}};
  for (const Case& c : cases) {
    const double f = focal_for(c.fov);
    const auto s = focal_length_from_corners(page_corners(f, c.tilt, c.axis, c.distance), kAspect,
                                             kWidth, kHeight, 0.5);
    ASSERT_TRUE(s) << c.fov << " degrees";
    EXPECT_NEAR(s->focal_length, f, 0.002 * f) << c.fov << " degrees";
    EXPECT_GT(s->sigma, 0);
    EXPECT_LT(s->sigma, 0.1 * f) << c.fov << " degrees";
  }
}

TEST(FocalLength, APageSeenSquarelyTellsNothingAndChangesNothing) {
  const double f = focal_for(70);
  EXPECT_FALSE(
      focal_length_from_corners(page_corners(f, 0, 0, 0.4), kAspect, kWidth, kHeight, 0.5));
  EXPECT_FALSE(
      focal_length_from_corners(page_corners(f, 0.5, 30, 0.4), kAspect, kWidth, kHeight, 0.5));
  FocalLengthEstimator estimator;
  EXPECT_FALSE(estimator.add(page_corners(f, 0, 0, 0.4), kAspect, kWidth, kHeight, 0.5));
  EXPECT_FALSE(estimator.has_estimate());
  EXPECT_EQ(estimator.confidence(), 0);
  ASSERT_TRUE(estimator.add(page_corners(f, 30, 20, 0.4), kAspect, kWidth, kHeight, 0.5));
  const double before = estimator.focal_length(), sigma = estimator.sigma();
  EXPECT_FALSE(estimator.add(page_corners(f, 0, 0, 0.4), kAspect, kWidth, kHeight, 0.5));
  EXPECT_EQ(estimator.focal_length(), before);
  EXPECT_EQ(estimator.sigma(), sigma);
  EXPECT_EQ(estimator.sightings(), 1);
}

TEST(FocalLength, NoisySightingsSettleWeightedByHowMuchTheyTell) {
  const double f = focal_for(80);
  cv::RNG rng(7);
  FocalLengthEstimator estimator;
  double last_confidence = 0;
  for (int i = 0; i < 40; ++i) {
    // Views from nearly square to steep, about every axis.
    const double tilt = 3 + 50 * (i % 10) / 9.0, axis = 37.0 * i;
    estimator.add(page_corners(f, tilt, axis, 0.35, 0.7, &rng), kAspect, kWidth, kHeight, 0.7);
    if (i % 10 == 9) {
      EXPECT_GE(estimator.confidence(), last_confidence);
      last_confidence = estimator.confidence();
    }
  }
  ASSERT_TRUE(estimator.has_estimate());
  EXPECT_NEAR(estimator.focal_length(), f, 0.01 * f);
  EXPECT_LT(std::abs(estimator.focal_length() - f), 3 * estimator.sigma());
  EXPECT_GT(estimator.confidence(), 0.8);
}

TEST(FocalLength, AMistrackedPageIsLeftOutOfASettledEstimate) {
  const double f = focal_for(50);
  FocalLengthEstimator estimator;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(
        estimator.add(page_corners(f, 30 + 4 * i, 40.0 * i, 0.5), kAspect, kWidth, kHeight, 0.5));
  const double settled = estimator.focal_length();
  // Corners that fit a far wider lens: a page taken for another, or a corner slipped.
  EXPECT_FALSE(
      estimator.add(page_corners(focal_for(90), 40, 10, 0.3), kAspect, kWidth, kHeight, 0.5));
  EXPECT_EQ(estimator.focal_length(), settled);
  EXPECT_EQ(estimator.sightings(), 5);
}

TEST(FocalLength, CornersThatFitNoCameraGiveNothing) {
  const std::array<cv::Point2f, 4> collapsed = {{{10, 10}, {10, 10}, {10, 10}, {10, 10}}};
  const std::array<cv::Point2f, 4> broken = {{{NAN, 1}, {200, 1}, {200, 300}, {1, 300}}};
  // A page stretched across: its sides meet at right angles only through no lens.
  const std::array<cv::Point2f, 4> crossed = {{{100, 100}, {1100, 120}, {200, 600}, {1000, 650}}};
  for (const auto& corners : {collapsed, broken, crossed})
    EXPECT_FALSE(focal_length_from_corners(corners, kAspect, kWidth, kHeight, 0.5));
  EXPECT_FALSE(
      focal_length_from_corners(page_corners(focal_for(60), 30, 0, 0.4), 0, kWidth, kHeight, 0.5));
  FocalLengthEstimator estimator;
  EXPECT_FALSE(estimator.add(FocalLengthSighting{500, 0}));
  EXPECT_FALSE(estimator.add(FocalLengthSighting{-1, 5}));
  EXPECT_FALSE(estimator.has_estimate());
}

}  // namespace
}  // namespace snowy::ar
