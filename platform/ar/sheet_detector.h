#pragma once
// SheetDetector: finds a printed sheet in one camera frame, with no knowledge of earlier frames.
//
// The frame's ORB features are matched against the sheet's (ratio test), a homography from the
// picture to the frame is fitted to the matches by RANSAC, and it is accepted only when
//  - enough matches agree with it,
//  - the sheet's outline under it is a plausible view of a flat page (convex, facing the camera,
//    not implausibly small or stretched), and
//  - the frame, seen through it, looks like the printed sheet outside its colouring area
//    (normalised cross-correlation of grey levels), which turns away the chance agreements a
//    busy desk produces.
// The accepted homography is then refined against the picture's appearance (optical flow from the
// picture, warped by the homography, to the frame), which brings the corners to a fraction of a
// pixel where the features alone leave one or two.
//
// Pixel coordinates are those of OpenCV: pixel centres at integers, x right, y down.

#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "platform/ar/descriptor_matching.h"
#include "platform/ar/sheet_features.h"

namespace snowy::ar {

// A sheet found in a frame.
struct SheetSighting {
  cv::Matx33d homography;                // picture pixels to frame pixels
  std::array<cv::Point2f, 4> corners{};  // the outline's corners in the frame (see outline())
  int inliers = 0;                       // matches (or tracked points) that agree
  double appearance = 0;                 // the check's correlation, -1..1
  bool inside = false;                   // all four corners lie inside the frame
};

// The frame's feature extractor: ORB on three levels, as the sheet's features expect.
cv::Ptr<cv::ORB> frame_orb(int keypoints);
// Matches nearer than this (Hamming) are used; the rest are noise.
constexpr int kUsableDescriptor = 80;
// Two keypoints of a picture closer than this (picture pixels) describe one place.
constexpr float kSamePlace = 24;

// The four outline corners of a sheet under a homography.
std::array<cv::Point2f, 4> project_outline(const SheetFeatures& sheet, const cv::Matx33d& h);
// Whether a quadrilateral (image corners in the order of the outline) is a plausible view of a
// flat rectangular page: convex, clockwise as printed, no side or angle degenerate, within a
// generous distance of a frame of that size.
bool plausible_quad(const std::array<cv::Point2f, 4>& q, cv::Size frame);
// The correlation of the frame seen through `h` with the sheet's check picture, over its mask.
double appearance_check(const cv::Mat& grey, const SheetFeatures& sheet, const cv::Matx33d& h);

class SheetDetector {
 public:
  struct Options {
    int frame_keypoints = 1000;
    float ratio = 0.8f;  // Lowe's ratio test
    int min_inliers = 8;
    double min_inlier_share = 0.1;  // of the matches that passed the ratio test
    double min_appearance = 0.45;
    bool refine = true;
    // The most RANSAC iterations of the homography from the matches. Where the sheet is absent
    // every one of them runs; where it is there, far fewer (the fit's confidence ends it).
    int search_iterations = 800;
  };

  SheetDetector();
  explicit SheetDetector(Options options);

  // Computes the features of a frame (8-bit grey); later calls of find() look in it.
  void set_frame(const cv::Mat& grey);
  // Looks for the sheet in the frame given to set_frame.
  std::optional<SheetSighting> find(const SheetFeatures& sheet) const;
  // set_frame and find in one.
  std::optional<SheetSighting> detect(const cv::Mat& grey, const SheetFeatures& sheet) {
    set_frame(grey);
    return find(sheet);
  }

  // Refines a homography against the picture's appearance; the better fit and the number of
  // points that agree with it, or nullopt when too few do.
  static std::optional<std::pair<cv::Matx33d, int>> refine(const cv::Mat& grey,
                                                           const SheetFeatures& sheet,
                                                           const cv::Matx33d& h);

  const Options& options() const { return options_; }

 private:
  void match(const SheetFeatures& sheet, std::vector<cv::Point2f>& from,
             std::vector<cv::Point2f>& to) const;

  Options options_;
  cv::Ptr<cv::ORB> orb_;
  cv::Mat grey_;
  std::vector<cv::KeyPoint> keypoints_;
  cv::Mat descriptors_;
  mutable std::vector<NearestDescriptor> nearest_;  // scratch of match()
};

}  // namespace snowy::ar
