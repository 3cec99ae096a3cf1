#pragma once
// SheetTracker: follows one found sheet from frame to frame, much faster than finding it again.
//
// Points of the sheet good for tracking (its track points) are placed by the homography of the
// last frame and followed into the new frame by pyramidal Lucas-Kanade optical flow; a RANSAC
// homography from the picture to the new positions gives the sheet's new place. Every eighth
// frame the homography is also refined against the printed sheet itself (see SheetDetector),
// so that small errors of the flow do not add up. The tracker gives up (and the caller looks for
// the sheet again) when too few points agree, or when the outline stops looking like a page.

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/sheet_detector.h"
#include "platform/ar/sheet_features.h"

namespace snowy::ar {

class SheetTracker {
 public:
  // Starts following `sheet`, found in `grey` with homography `h`. The sheet must outlive the
  // tracker's use of it.
  void start(const cv::Mat& grey, const SheetFeatures& sheet, const cv::Matx33d& h);
  // Follows the sheet into the next frame (same size); nullopt, and the tracker stops, when it is
  // lost.
  std::optional<SheetSighting> track(const cv::Mat& grey);
  bool active() const { return sheet_ != nullptr; }
  void stop();

  // How many of the points placed on the sheet agreed in the last frame, 0..1: low when the
  // sheet is blurred, partly covered or partly out of view.
  double agreement() const { return agreement_; }

 private:
  void place_points(cv::Size frame);

  const SheetFeatures* sheet_ = nullptr;
  cv::Matx33d homography_;
  std::vector<cv::Mat> pyramid_;             // of the last frame
  std::vector<cv::Point2f> picture_points_;  // the track points now inside the frame
  std::vector<cv::Point2f> frame_points_;    // where they lie in the last frame
  int frames_ = 0;
  double agreement_ = 0;
};

}  // namespace snowy::ar
