/*
 * Follows one sheet by optical flow between consecutive frames. start() stores the pyramid of the
 * frame the sheet was found in and places points on it; each successful track() then replaces
 * both, so the next call always starts from the latest frame. Points are placed anew from the
 * fitted homography, not carried on from their flowed positions. A failure in track() goes through
 * stop(), after which track() returns nullopt until start() is called again.
 */
#include "platform/ar/sheet_tracker.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/video/tracking.hpp>

namespace snowy::ar {
namespace {

constexpr int kMaxPoints = 160;
constexpr int kMinAgreeing = 10;
constexpr int kRefineEvery = 8;
const cv::Size kWindow(15, 15);
constexpr int kLevels = 3;

}  // namespace

void SheetTracker::start(const cv::Mat& grey, const SheetFeatures& sheet, const cv::Matx33d& h) {
  sheet_ = &sheet;
  homography_ = h;
  frames_ = 0;
  agreement_ = 1;
  cv::buildOpticalFlowPyramid(grey, pyramid_, kWindow, kLevels);
  place_points(grey.size());
}

// Leaves agreement_ as it was, so agreement() still tells the last computed share after a loss.
void SheetTracker::stop() {
  sheet_ = nullptr;
  pyramid_.clear();
  picture_points_.clear();
  frame_points_.clear();
}

// The track points under the current homography that fall inside the frame, spread evenly over
// the sheet's list (which is ordered by strength) when there are more than kMaxPoints.
void SheetTracker::place_points(cv::Size frame) {
  picture_points_.clear();
  frame_points_.clear();
  std::vector<cv::Point2f> projected;
  cv::perspectiveTransform(sheet_->track_points, projected, cv::Mat(homography_));
  std::vector<size_t> inside;
  for (size_t i = 0; i < projected.size(); ++i)
    if (projected[i].x >= 4 && projected[i].y >= 4 && projected[i].x < frame.width - 4 &&
        projected[i].y < frame.height - 4)
      inside.push_back(i);
  // With 400 points inside, step is 2.5 and the indices taken are 0, 2, 5, 7 and so on; with 160
  // or fewer, step is 1 and all are kept.
  const double step = std::max(1.0, double(inside.size()) / kMaxPoints);
  for (double k = 0; k < inside.size(); k += step) {
    const size_t i = inside[static_cast<size_t>(k)];
    picture_points_.push_back(sheet_->track_points[i]);
    frame_points_.push_back(projected[i]);
  }
}

std::optional<SheetSighting> SheetTracker::track(const cv::Mat& grey) {
  if (!sheet_ || pyramid_.empty() || grey.size() != pyramid_[0].size() ||
      picture_points_.size() < kMinAgreeing) {
    stop();
    return std::nullopt;
  }
  std::vector<cv::Mat> pyramid;
  cv::buildOpticalFlowPyramid(grey, pyramid, kWindow, kLevels);
  std::vector<cv::Point2f> moved;
  std::vector<uint8_t> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(
      pyramid_, pyramid, frame_points_, moved, status, error, kWindow, kLevels,
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 15, 0.03));
  std::vector<cv::Point2f> from, to;
  for (size_t i = 0; i < moved.size(); ++i)
    if (status[i]) {
      from.push_back(picture_points_[i]);
      to.push_back(moved[i]);
    }
  if (from.size() < kMinAgreeing) {
    stop();
    return std::nullopt;
  }
  std::vector<uint8_t> inliers;
  const cv::Mat fit = cv::findHomography(from, to, cv::RANSAC, 2.0, inliers, 500, 0.995);
  const int agreeing = fit.empty() ? 0 : cv::countNonZero(inliers);
  // Measured against all points placed, so those the flow lost count as disagreeing: 40 of 160
  // gives 0.25 and ends tracking, though 40 is well above kMinAgreeing.
  agreement_ = double(agreeing) / picture_points_.size();
  if (agreeing < kMinAgreeing || agreement_ < 0.3) {
    stop();
    return std::nullopt;
  }
  homography_ = cv::Matx33d(fit);
  // If refinement fails or its outline is implausible, the flow's own fit stands.
  if (++frames_ % kRefineEvery == 0)
    if (auto better = SheetDetector::refine(grey, *sheet_, homography_))
      if (plausible_quad(project_outline(*sheet_, better->first), grey.size()))
        homography_ = better->first;

  SheetSighting s;
  s.homography = homography_;
  s.corners = project_outline(*sheet_, homography_);
  s.inliers = agreeing;
  if (!plausible_quad(s.corners, grey.size())) {
    stop();
    return std::nullopt;
  }
  s.inside = true;
  for (const cv::Point2f& c : s.corners)
    s.inside = s.inside && c.x >= 0 && c.y >= 0 && c.x <= grey.cols - 1 && c.y <= grey.rows - 1;
  // Done only once the sighting is accepted; place_points needs the new homography_, and its
  // points must match this pyramid.
  pyramid_ = std::move(pyramid);
  place_points(grey.size());
  return s;
}

}  // namespace snowy::ar
