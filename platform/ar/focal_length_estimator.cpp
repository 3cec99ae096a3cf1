#include "platform/ar/focal_length_estimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace snowy::ar {
namespace {

// Sightings whose value moves by more than this share of itself under the corners' noise tell
// too little to count.
constexpr double kMostRelativeSigma = 0.25;
// Focal lengths outside these fields of view across the longer side are no camera's.
constexpr double kWidestFieldOfView = 170, kNarrowestFieldOfView = 5;
// A sighting further than this many standard errors from a settled estimate is left out.
constexpr double kOutlierSigmas = 4;
// Corner shifts for the derivatives, pixels.
constexpr double kStep = 0.25;

// The homography from the unit square ((0,0), (1,0), (1,1), (0,1)) to the quadrilateral, in
// closed form; false when the quadrilateral is degenerate.
bool square_to_quad(const std::array<cv::Point2d, 4>& q, cv::Matx33d& g) {
  const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, sx = q[0].x - q[1].x + q[2].x - q[3].x;
  const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, sy = q[0].y - q[1].y + q[2].y - q[3].y;
  const double det = dx1 * dy2 - dx2 * dy1;
  if (!(std::abs(det) > 1e-12)) return false;
  const double g31 = (sx * dy2 - dx2 * sy) / det, g32 = (dx1 * sy - sx * dy1) / det;
  // Every corner in front of the camera: a crossed quadrilateral is the image of no page.
  if (!(1 + g31 > 0 && 1 + g32 > 0 && 1 + g31 + g32 > 0)) return false;
  g = cv::Matx33d(q[1].x - q[0].x + g31 * q[1].x, q[3].x - q[0].x + g32 * q[3].x, q[0].x,
                  q[1].y - q[0].y + g31 * q[1].y, q[3].y - q[0].y + g32 * q[3].y, q[0].y, g31, g32,
                  1);
  return true;
}

// 1 / f^2 (f in units of the image's longer side) from the corners centred on the principal
// point and divided by the longer side; nullopt when they fit no pinhole or fix nothing.
std::optional<double> inverse_square_focal(const std::array<cv::Point2d, 4>& q, double aspect) {
  cv::Matx33d g;
  if (!square_to_quad(q, g)) return std::nullopt;
  // The page's plane in units of its height: columns of the unit square scaled to width x 1.
  const double h11 = g(0, 0) / aspect, h21 = g(1, 0) / aspect, h31 = g(2, 0) / aspect;
  const double h12 = g(0, 1), h22 = g(1, 1), h32 = g(2, 1);
  // K^-1 H = [r1 r2 t] up to scale, K = diag(f, f, 1): r1 . r2 = 0 and |r1| = |r2|, each linear
  // in w = 1 / f^2: a w + b = 0. Least squares over the two.
  const double a1 = h11 * h12 + h21 * h22, b1 = h31 * h32;
  const double a2 = h11 * h11 + h21 * h21 - h12 * h12 - h22 * h22, b2 = h31 * h31 - h32 * h32;
  const double norm = a1 * a1 + a2 * a2;
  if (!(norm > 0)) return std::nullopt;
  return -(a1 * b1 + a2 * b2) / norm;
}

}  // namespace

std::optional<FocalLengthSighting> focal_length_from_corners(
    const std::array<cv::Point2f, 4>& corners, double aspect, int width, int height,
    double corner_sigma) {
  if (!(aspect > 0) || width < 2 || height < 2 || !(corner_sigma > 0)) return std::nullopt;
  const double side = std::max(width, height);
  const double cx = 0.5 * (width - 1), cy = 0.5 * (height - 1);
  std::array<cv::Point2d, 4> q;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y)) return std::nullopt;
    q[i] = {(corners[i].x - cx) / side, (corners[i].y - cy) / side};
  }
  const std::optional<double> w = inverse_square_focal(q, aspect);
  if (!w || !(*w > 0)) return std::nullopt;
  const double f = 1 / std::sqrt(*w);
  // How far the corners' noise moves f: numeric derivatives by each corner coordinate.
  const double step = kStep / side;
  double variance = 0;
  for (int i = 0; i < 8; ++i) {
    std::array<cv::Point2d, 4> moved = q;
    (i % 2 ? moved[i / 2].y : moved[i / 2].x) += step;
    const std::optional<double> wm = inverse_square_focal(moved, aspect);
    if (!wm || !(*wm > 0)) return std::nullopt;  // a step of the noise leaves every pinhole
    const double derivative = (1 / std::sqrt(*wm) - f) / kStep;  // per pixel of the corner
    variance += derivative * derivative;
  }
  const double sigma = std::sqrt(variance) * corner_sigma;
  if (!(sigma < kMostRelativeSigma * f)) return std::nullopt;
  const double fov = 2 * std::atan(0.5 / f) * 180 / std::numbers::pi;
  if (!(fov < kWidestFieldOfView && fov > kNarrowestFieldOfView)) return std::nullopt;
  return FocalLengthSighting{f * side, sigma * side};
}

bool FocalLengthEstimator::add(const std::array<cv::Point2f, 4>& corners, double aspect, int width,
                               int height, double corner_sigma) {
  const std::optional<FocalLengthSighting> s =
      focal_length_from_corners(corners, aspect, width, height, corner_sigma);
  return s && add(*s);
}

bool FocalLengthEstimator::add(const FocalLengthSighting& s) {
  if (!(s.focal_length > 0) || !(s.sigma > 0) || !std::isfinite(s.sigma)) return false;
  if (has_estimate()) {
    const double spread = std::sqrt(s.sigma * s.sigma + sigma() * sigma());
    if (std::abs(s.focal_length - focal_length()) > kOutlierSigmas * spread) return false;
  }
  const double weight = 1 / (s.sigma * s.sigma);
  weight_ += weight;
  weighted_sum_ += weight * s.focal_length;
  ++sightings_;
  return true;
}

double FocalLengthEstimator::sigma() const {
  return weight_ > 0 ? 1 / std::sqrt(weight_) : std::numeric_limits<double>::infinity();
}

double FocalLengthEstimator::confidence() const {
  if (!has_estimate()) return 0;
  return std::clamp(1 - 10 * sigma() / focal_length(), 0.0, 1.0);
}

}  // namespace snowy::ar
