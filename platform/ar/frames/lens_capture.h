#pragma once
// LensCapture: where the app's capture of the colouring area lands in a photo, through the app's
// own tracking (DetectingImageProvider: detection, corner smoothing, the lens measured from the
// sheet, the pose) and the AR camera's projection of the colouring area's corners, as the region
// capture projects them. For a camera that says its field of view or says nothing.

#include <array>
#include <memory>
#include <optional>

#include <opencv2/core.hpp>

#include "platform/ar/sheet_features.h"

namespace snowy::frames {

struct CaptureGeometry {
  // The colouring area's corners in the photo (top left, top right, bottom right, bottom left;
  // pixel centres at integers), projected through the pose.
  std::array<cv::Point2f, 4> corners{};
  float focal_length = 0;  // pixels, as the poses were fitted
  bool estimated = false;  // the measured focal length was used
};

class LensCapture {
 public:
  // The sheet's features, its printed width in metres and its colouring area (picture pixels).
  LensCapture(std::shared_ptr<const ar::SheetFeatures> features, float width_m,
              cv::Rect colouring_area);

  // The capture of one photo by itself, as `snowy capture` takes it: with the camera's field of
  // view across the longer side when told (`told_fov`), else told nothing. nullopt when the sheet
  // is not tracked whole.
  std::optional<CaptureGeometry> capture(const cv::Mat& bgr, std::optional<float> told_fov) const;

  // The colouring area's corners in the photo through a picture-to-photo homography.
  std::array<cv::Point2f, 4> area_corners(const cv::Matx33d& homography) const;
  // The colouring area cut out through its four corners in the photo, at a quarter of the
  // picture's resolution (as cut_colouring_area).
  cv::Mat cut(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners) const;

 private:
  std::shared_ptr<const ar::SheetFeatures> features_;
  float width_m_;
  cv::Rect area_;
};

}  // namespace snowy::frames
