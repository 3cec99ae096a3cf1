#pragma once
// DetectionScore: tallies how a detector did on frames of a FrameSet: found or not, how far its
// corners lie from the true ones, how well the colouring area cut out through its homography
// matches the true colouring, and how long it took.

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/frames/frame_set.h"
#include "platform/ar/sheet_features.h"

namespace snowy::frames {

// The frames the goals speak of: the whole sheet inside, covering at least 15 %, tilted by at
// most 60 degrees.
bool in_goal(const Frame& frame);

// The true homography from the picture to the frame (from the true corners).
cv::Matx33d truth_homography(const Frame& frame, const ar::SheetFeatures& sheet);

// The colouring area cut out of a frame through a homography, at a quarter of the picture's
// resolution (the resolution a sheet has in a 640 x 480 frame, roughly).
cv::Mat cut_colouring_area(const cv::Mat& frame_bgr, const cv::Matx33d& homography,
                           cv::Rect colouring_area);

class DetectionScore {
 public:
  DetectionScore(const FrameSet& set, const ar::SheetFeatures& sheet) : set_(set), sheet_(sheet) {}

  // One frame: what the detector found (picture-to-frame homography) and how long it took.
  void add(const Frame& frame, const std::optional<cv::Matx33d>& found, double milliseconds);

  int goal_frames() const { return goal_frames_; }
  int goal_found() const { return goal_found_; }
  double found_share() const { return goal_frames_ ? double(goal_found_) / goal_frames_ : 0; }
  int empty_frames() const { return empty_frames_; }
  int false_positives() const { return false_positives_; }
  // A sighting whose corners lie more than 10 px off on average: found, but in the wrong place.
  int misplaced() const { return misplaced_; }
  double median_corner_error() const { return quantile(corner_errors_, 0.5); }
  double corner_error_quantile(double q) const { return quantile(corner_errors_, q); }
  double median_zncc() const { return quantile(znccs_, 0.5); }
  double zncc_quantile(double q) const { return quantile(znccs_, q); }
  double median_milliseconds() const { return quantile(times_, 0.5); }
  double milliseconds_quantile(double q) const { return quantile(times_, q); }

  std::string summary(const std::string& label) const;

 private:
  static double quantile(std::vector<double> values, double q);

  const FrameSet& set_;
  const ar::SheetFeatures& sheet_;
  int goal_frames_ = 0, goal_found_ = 0, empty_frames_ = 0, false_positives_ = 0, misplaced_ = 0;
  std::vector<double> corner_errors_, znccs_, times_;
};

}  // namespace snowy::frames
