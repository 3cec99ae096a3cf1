#pragma once
// FocalLengthEstimator: the camera's focal length measured from the sheet itself, for cameras that
// do not say theirs (photos, videos, webcams, the browser).
//
// A flat rectangular page of known aspect, seen through a pinhole with square pixels and its
// principal point at the image centre, leaves one unknown beyond its pose: the focal length. The
// homography of each sighting gives two equations for it (the page's sides are at right angles and
// its width and height keep their printed ratio). How well they fix it depends on the view: a page
// seen squarely gives no information (every focal length explains it equally), a tilted one
// does. Each sighting's value therefore comes with its uncertainty (how far the corners' noise
// moves it), and the running estimate is the mean weighted by the inverse variances: a square-on
// sighting weighs nothing and is not even counted, a sighting that disagrees with a settled
// estimate by far more than both uncertainties allow (a mistracked page) is left out.
//
// Pixel coordinates with pixel centres at integers.

#include <array>
#include <optional>

#include <opencv2/core.hpp>

namespace snowy::ar {

// One sighting's measurement.
struct FocalLengthSighting {
  double focal_length = 0;  // pixels
  double sigma = 0;         // its standard error, pixels
};

// The focal length from the corners of a rectangle of `aspect` (width / height) seen in an image
// of `width` x `height` pixels, corners in the order top left, top right, bottom right, bottom
// left; `corner_sigma` is the corners' noise in pixels. nullopt when the view tells nothing (seen
// squarely, or too little tilt to tell) or the corners fit no pinhole.
std::optional<FocalLengthSighting> focal_length_from_corners(
    const std::array<cv::Point2f, 4>& corners, double aspect, int width, int height,
    double corner_sigma);

class FocalLengthEstimator {
 public:
  // Adds a sighting (see focal_length_from_corners); returns whether it was taken.
  bool add(const std::array<cv::Point2f, 4>& corners, double aspect, int width, int height,
           double corner_sigma);
  // Adds one measurement; returns whether it was taken.
  bool add(const FocalLengthSighting& sighting);
  void reset() { *this = FocalLengthEstimator(); }

  bool has_estimate() const { return weight_ > 0; }
  // The weighted mean, pixels (0 without an estimate).
  double focal_length() const { return weight_ > 0 ? weighted_sum_ / weight_ : 0; }
  // Its standard error, pixels (infinite without an estimate).
  double sigma() const;
  // 0..1: 1 - 10 x the relative standard error, so 0.9 at 1 %, 0 at 10 % or more.
  double confidence() const;
  int sightings() const { return sightings_; }

 private:
  double weight_ = 0, weighted_sum_ = 0;
  int sightings_ = 0;
};

}  // namespace snowy::ar
