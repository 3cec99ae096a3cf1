#include "platform/ar/sheet_detector.h"

#include "platform/ar/descriptor_matching.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace snowy::ar {
namespace {

cv::Point2f apply(const cv::Matx33d& h, cv::Point2f p) {
  const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
  return {static_cast<float>(q[0] / q[2]), static_cast<float>(q[1] / q[2])};
}

double cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
  return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

// Picture pixels to pixels of an image of the picture scaled by `s` (pixel centres at integers).
cv::Matx33d picture_to_scaled(double s) {
  return {s, 0, 0.5 * s - 0.5, 0, s, 0.5 * s - 0.5, 0, 0, 1};
}

// Masked zero-mean normalised cross-correlation of two 8-bit images of one size.
double masked_zncc(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  for (int y = 0; y < a.rows; ++y) {
    const uint8_t* pa = a.ptr<uint8_t>(y);
    const uint8_t* pb = b.ptr<uint8_t>(y);
    const uint8_t* pm = mask.ptr<uint8_t>(y);
    for (int x = 0; x < a.cols; ++x) {
      if (!pm[x]) continue;
      const double va = pa[x], vb = pb[x];
      sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb;
      ++n;
    }
  }
  if (n < 16) return -1;
  const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : -1;
}

}  // namespace

std::array<cv::Point2f, 4> project_outline(const SheetFeatures& sheet, const cv::Matx33d& h) {
  const std::vector<cv::Point2f> outline = sheet.outline();
  std::array<cv::Point2f, 4> q;
  for (int i = 0; i < 4; ++i) q[i] = apply(h, outline[i]);
  return q;
}

bool plausible_quad(const std::array<cv::Point2f, 4>& q, cv::Size frame) {
  for (const cv::Point2f& p : q)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 4 * frame.width + 100 ||
        std::abs(p.y) > 4 * frame.height + 100)
      return false;
  // Clockwise on screen (y down) as printed: every turn has the same positive sign.
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    const double turn = cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]);
    if (turn <= 0) return false;
    area += double(q[i].x) * q[(i + 1) % 4].y - double(q[(i + 1) % 4].x) * q[i].y;
  }
  area *= 0.5;
  const double frame_area = double(frame.width) * frame.height;
  if (area < 0.01 * frame_area) return false;
  // No side shorter than a fifteenth of its opposite, no corner sharper than 15 degrees: a page
  // tilted by up to about 75 degrees and seen from a hand's length stays well inside that.
  double sides[4];
  for (int i = 0; i < 4; ++i) sides[i] = cv::norm(q[(i + 1) % 4] - q[i]);
  for (int i = 0; i < 4; ++i)
    if (sides[i] < 8 || sides[i] * 15 < sides[(i + 2) % 4]) return false;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
    const double c = a.dot(b) / (cv::norm(a) * cv::norm(b));
    if (c > std::cos(15 * CV_PI / 180) || c < -std::cos(15 * CV_PI / 180)) return false;
  }
  return true;
}

double appearance_check(const cv::Mat& grey, const SheetFeatures& sheet, const cv::Matx33d& h) {
  // The frame is sampled at twice the check picture's size and reduced, so that small details do
  // not alias.
  const cv::Size big(sheet.check_picture.cols * 2, sheet.check_picture.rows * 2);
  const double s = double(big.width) / sheet.picture_width;
  const cv::Matx33d big_to_frame = h * picture_to_scaled(s).inv();
  cv::Mat seen;
  cv::warpPerspective(grey, seen, cv::Mat(big_to_frame), big,
                      cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  cv::Mat small;
  cv::resize(seen, small, sheet.check_picture.size(), 0, 0, cv::INTER_AREA);
  // Corners outside the frame show replicated border: leave them out.
  cv::Mat mask = sheet.check_mask.clone();
  const double to_picture = double(sheet.picture_width) / small.cols;
  for (int y = 0; y < mask.rows; ++y)
    for (int x = 0; x < mask.cols; ++x) {
      if (!mask.at<uint8_t>(y, x)) continue;
      const cv::Point2f p = apply(h, {static_cast<float>((x + 0.5) * to_picture - 0.5),
                                      static_cast<float>((y + 0.5) * to_picture - 0.5)});
      if (p.x < 0 || p.y < 0 || p.x > grey.cols - 1 || p.y > grey.rows - 1)
        mask.at<uint8_t>(y, x) = 0;
    }
  return masked_zncc(small, sheet.check_picture, mask);
}

cv::Ptr<cv::ORB> frame_orb(int keypoints) {
  return cv::ORB::create(keypoints, 1.2f, 3, 19, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10);
}

SheetDetector::SheetDetector() : SheetDetector(Options{}) {}

SheetDetector::SheetDetector(Options options) : options_(options) {
  orb_ = frame_orb(options_.frame_keypoints);
}

void SheetDetector::set_frame(const cv::Mat& grey) {
  grey_ = grey;
  keypoints_.clear();
  descriptors_.release();
  if (grey.empty() || grey.type() != CV_8U) return;
  orb_->detectAndCompute(grey, cv::noArray(), keypoints_, descriptors_);
}

// Brute-force nearest descriptors with Lowe's ratio test. The sheet describes most places of its
// picture several times (as seen straight and tilted), so the runner-up of the test is the
// nearest descriptor of another place, not the same place seen otherwise.
void SheetDetector::match(const SheetFeatures& sheet, std::vector<cv::Point2f>& from,
                          std::vector<cv::Point2f>& to) const {
  nearest_descriptors(descriptors_, sheet.descriptors, sheet.keypoints, kSamePlace, nearest_);
  for (size_t i = 0; i < nearest_.size(); ++i) {
    const NearestDescriptor& n = nearest_[i];
    if (n.best < 0 || n.distance >= kUsableDescriptor || n.distance >= options_.ratio * n.runner_up)
      continue;
    from.push_back(sheet.keypoints[static_cast<size_t>(n.best)]);
    to.push_back(keypoints_[i].pt);
  }
}

std::optional<SheetSighting> SheetDetector::find(const SheetFeatures& sheet) const {
  if (descriptors_.empty() || sheet.descriptors.empty()) return std::nullopt;
  std::vector<cv::Point2f> from, to;
  match(sheet, from, to);
  if (static_cast<int>(from.size()) < std::max(options_.min_inliers, 8)) return std::nullopt;

  std::vector<uint8_t> inlier_mask;
  const cv::Mat found =
      cv::findHomography(from, to, cv::RANSAC, 4.0, inlier_mask, options_.search_iterations, 0.995);
  if (found.empty()) return std::nullopt;
  const int inliers = cv::countNonZero(inlier_mask);
  if (inliers < options_.min_inliers || inliers < options_.min_inlier_share * from.size())
    return std::nullopt;

  SheetSighting s;
  s.homography = cv::Matx33d(found);
  s.inliers = inliers;
  s.corners = project_outline(sheet, s.homography);
  if (!plausible_quad(s.corners, grey_.size())) return std::nullopt;
  // A homography from features alone may lie a few pixels off, enough to spoil the check:
  // refine first (twice when the first pass moved the corners far), then check.
  if (options_.refine)
    for (int pass = 0; pass < 2; ++pass) {
      auto better = refine(grey_, sheet, s.homography);
      if (!better) break;
      const auto corners = project_outline(sheet, better->first);
      if (!plausible_quad(corners, grey_.size())) break;
      double moved = 0;
      for (int i = 0; i < 4; ++i)
        moved = std::max(moved, double(cv::norm(corners[i] - s.corners[i])));
      s.homography = better->first;
      s.corners = corners;
      if (moved < 1) break;
    }
  s.appearance = appearance_check(grey_, sheet, s.homography);
  if (s.appearance < options_.min_appearance) return std::nullopt;
  s.inside = true;
  for (const cv::Point2f& c : s.corners)
    s.inside = s.inside && c.x >= 0 && c.y >= 0 && c.x <= grey_.cols - 1 && c.y <= grey_.rows - 1;
  return s;
}

std::optional<std::pair<cv::Matx33d, int>> SheetDetector::refine(const cv::Mat& grey,
                                                                 const SheetFeatures& sheet,
                                                                 const cv::Matx33d& h) {
  if (sheet.model.empty() || sheet.track_points.empty()) return std::nullopt;
  // The region of the frame the sheet covers, with a margin for the search.
  const auto corners = project_outline(sheet, h);
  cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
  box.x -= 16, box.y -= 16, box.width += 32, box.height += 32;
  box &= cv::Rect(0, 0, grey.cols, grey.rows);
  if (box.width < 32 || box.height < 32) return std::nullopt;

  // The model level nearest the sheet's size in the frame.
  const double frame_height =
      0.5 * (cv::norm(corners[3] - corners[0]) + cv::norm(corners[2] - corners[1]));
  const bool half = frame_height < 0.6 * sheet.model.rows;
  const cv::Mat& model = half ? sheet.model_half : sheet.model;
  const double s = double(model.rows) / sheet.picture_height;
  const cv::Matx33d to_box(1, 0, -box.x, 0, 1, -box.y, 0, 0, 1);
  const cv::Matx33d model_to_box = to_box * h * picture_to_scaled(s).inv();
  // The sheet as printed, over the frame's own background: near the sheet's edges the flow then
  // sees the same surroundings in both.
  cv::Mat expected = grey(box).clone();
  cv::warpPerspective(model, expected, cv::Mat(model_to_box), box.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);

  std::vector<cv::Point2f> picture_points, start;
  const double to_check = double(sheet.check_mask.cols) / sheet.picture_width;
  for (const cv::Point2f& p : sheet.track_points) {
    const int cx = static_cast<int>(p.x * to_check), cy = static_cast<int>(p.y * to_check);
    if (cx < 0 || cy < 0 || cx >= sheet.check_mask.cols || cy >= sheet.check_mask.rows ||
        !sheet.check_mask.at<uint8_t>(cy, cx))
      continue;  // the colouring area: the child changed it
    const cv::Point2f q = apply(to_box * h, p);
    if (q.x < 6 || q.y < 6 || q.x > box.width - 7 || q.y > box.height - 7) continue;
    picture_points.push_back(p);
    start.push_back(q);
  }
  if (picture_points.size() < 12) return std::nullopt;
  // A few well spread points fix a homography as well as all of them, in less time.
  constexpr size_t kMaxPoints = 160;
  if (picture_points.size() > kMaxPoints) {
    const double step = double(picture_points.size()) / kMaxPoints;
    std::vector<cv::Point2f> p, q;
    for (size_t k = 0; k < kMaxPoints; ++k) {
      const size_t i = static_cast<size_t>(k * step);
      p.push_back(picture_points[i]);
      q.push_back(start[i]);
    }
    picture_points = std::move(p);
    start = std::move(q);
  }
  std::vector<cv::Point2f> moved;
  std::vector<uint8_t> status;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(
      expected, grey(box), start, moved, status, error, cv::Size(15, 15), 1,
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01));
  std::vector<cv::Point2f> from, to;
  for (size_t i = 0; i < moved.size(); ++i)
    if (status[i] && cv::norm(moved[i] - start[i]) < 8) {
      from.push_back(picture_points[i]);
      to.push_back(moved[i] + cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y)));
    }
  if (from.size() < 12) return std::nullopt;
  std::vector<uint8_t> inliers;
  const cv::Mat fit = cv::findHomography(from, to, cv::RANSAC, 1.5, inliers, 500, 0.995);
  if (fit.empty()) return std::nullopt;
  const int agree = cv::countNonZero(inliers);
  if (agree < 12 || agree * 2 < static_cast<int>(from.size())) return std::nullopt;
  return std::make_pair(cv::Matx33d(fit), agree);
}

}  // namespace snowy::ar
