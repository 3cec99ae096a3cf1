#pragma once
// PlainPipeline: the sheet found as a first attempt would find it, to measure our detector
// against: ORB features, brute-force matching with cross-check, a RANSAC homography, nothing else.

#include <optional>

#include <opencv2/features2d.hpp>

#include "platform/ar/sheet_features.h"

namespace snowy::frames {

class PlainPipeline {
 public:
  // The homography from the sheet to the grey frame; nothing when fewer than 10 matches agree.
  std::optional<cv::Matx33d> find(const cv::Mat& grey, const ar::SheetFeatures& sheet);

 private:
  cv::Ptr<cv::ORB> orb_ = cv::ORB::create(1000);
  cv::BFMatcher matcher_{cv::NORM_HAMMING, true};
};

}  // namespace snowy::frames
