/*
 * Scores a sheet detector against frames whose truth is known. Each result is sorted into false
 * positive, missed, misplaced or found, and only the found ones feed the corner errors and the
 * capture similarity. The counters and lists grow with every added frame, and the summary reduces
 * them to shares and quantiles.
 */
#include "platform/ar/frames/detection_score.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace snowy::frames {

bool in_goal(const Frame& frame) {
  return frame.has_sheet && frame.truth.inside && frame.truth.coverage >= 0.15f &&
         frame.truth.tilt <= 60;
}

// Maps the sheet picture to the frame. The outline and the truth corners are paired by index, so
// both must hold four points in the same order.
cv::Matx33d truth_homography(const Frame& frame, const ar::SheetFeatures& sheet) {
  const std::vector<cv::Point2f> outline = sheet.outline();
  const std::vector<cv::Point2f> corners(frame.truth.corners.begin(), frame.truth.corners.end());
  return cv::Matx33d(cv::getPerspectiveTransform(outline, corners));
}

cv::Mat cut_colouring_area(const cv::Mat& frame_bgr, const cv::Matx33d& homography, cv::Rect area) {
  // At quarter scale one cut-out pixel stands for 4 picture pixels: with area.x = 100, pixel 0
  // reads 101.5, the middle of 100 to 103.
  const double s = 0.25;
  const cv::Size size(static_cast<int>(area.width * s), static_cast<int>(area.height * s));
  // Cut-out pixel (i, j) shows picture pixel area.x + (i + 0.5) / s - 0.5 (centres at integers).
  const cv::Matx33d cut_to_picture(1 / s, 0, area.x + 0.5 / s - 0.5, 0, 1 / s,
                                   area.y + 0.5 / s - 0.5, 0, 0, 1);
  cv::Mat out;
  cv::warpPerspective(frame_bgr, out, cv::Mat(homography * cut_to_picture), size,
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  return out;
}

void DetectionScore::add(const Frame& frame, const std::optional<cv::Matx33d>& found,
                         double milliseconds) {
  // Time is recorded before any early return, so the time quantiles also cover empty frames and
  // sheets outside the goal.
  times_.push_back(milliseconds);
  if (!frame.has_sheet) {
    ++empty_frames_;
    if (found) ++false_positives_;
    return;
  }
  if (!in_goal(frame)) return;
  ++goal_frames_;
  if (!found) return;
  const std::vector<cv::Point2f> outline = sheet_.outline();
  std::vector<cv::Point2f> corners;
  cv::perspectiveTransform(outline, corners, cv::Mat(*found));
  double sum = 0;
  std::vector<double> errors;
  for (int i = 0; i < 4; ++i) errors.push_back(cv::norm(corners[i] - frame.truth.corners[i]));
  for (double e : errors) sum += e;
  // The limit is on the mean of the four corners, in frame pixels: errors of 2, 2, 2 and 30
  // average 9 and pass, and the 30 then enters corner_errors_. A misplaced sheet stays in
  // goal_frames_ but not in goal_found_.
  if (sum / 4 > 10) {
    ++misplaced_;
    return;
  }
  ++goal_found_;
  corner_errors_.insert(corner_errors_.end(), errors.begin(), errors.end());
  const cv::Mat cut = cut_colouring_area(frame.bgr, *found, set_.colouring_area());
  cv::Mat truth;
  // The truth is brought to the cut-out's size so that the two can be correlated pixel by pixel.
  cv::resize(set_.true_colouring(frame.truth.colouring), truth, cut.size(), 0, 0, cv::INTER_AREA);
  znccs_.push_back(blurred_grey_zncc(cut, truth));
}

// Picks the nearest rank without interpolating: 11 values at q = 0.9 give index 9, the tenth
// smallest. The list is taken by value because nth_element reorders it.
double DetectionScore::quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  const size_t k = std::min(values.size() - 1, static_cast<size_t>(q * (values.size() - 1) + 0.5));
  std::nth_element(values.begin(), values.begin() + k, values.end());
  return values[k];
}

// The tails shown are the bad ones: the high end for errors and times, the low end for ZNCC, where
// larger is better. A text beyond the buffer is cut off.
std::string DetectionScore::summary(const std::string& label) const {
  char text[512];
  std::snprintf(text, sizeof text,
                "%-6s found %d/%d (%.1f %%), misplaced %d, false positives %d/%d, corner error "
                "median %.2f px (90 %%: %.2f), capture ZNCC median %.3f (10 %%: %.3f), time "
                "median %.2f ms (90 %%: %.2f)",
                label.c_str(), goal_found_, goal_frames_, 100 * found_share(), misplaced_,
                false_positives_, empty_frames_, median_corner_error(), corner_error_quantile(0.9),
                median_zncc(), zncc_quantile(0.1), median_milliseconds(),
                milliseconds_quantile(0.9));
  return text;
}

}  // namespace snowy::frames
