/*
 * Finds the sheet in a single grey frame by matching ORB descriptors and fitting a RANSAC
 * homography, keeping no result between calls.
 */
#include "platform/ar/frames/plain_pipeline.h"

#include <cstdint>
#include <vector>

#include <opencv2/calib3d.hpp>

namespace snowy::frames {

std::optional<cv::Matx33d> PlainPipeline::find(const cv::Mat& grey,
                                               const ar::SheetFeatures& sheet) {
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  orb_->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
  if (descriptors.empty()) return std::nullopt;
  std::vector<cv::DMatch> matches;
  matcher_.match(descriptors, sheet.descriptors, matches);
  std::vector<cv::Point2f> from, to;
  for (const cv::DMatch& m : matches) {
    // The frame is the query and the sheet the train set, so from/to make the homography run from
    // sheet to frame.
    from.push_back(sheet.keypoints[m.trainIdx]);
    to.push_back(keypoints[m.queryIdx].pt);
  }
  if (from.size() < 10) return std::nullopt;
  std::vector<uint8_t> inliers;
  const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 5.0, inliers);
  // Inliers lie within 5 frame pixels of their projected sheet point.
  if (h.empty() || cv::countNonZero(inliers) < 10) return std::nullopt;
  return cv::Matx33d(h);
}

}  // namespace snowy::frames
