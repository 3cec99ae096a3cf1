#pragma once
// SheetFeatures: what the detector knows of one reference image, computed once from its picture
// and stored with the sheet's dataset (NAME.features.yml.gz beside NAME.json).
//
// Coordinates are pixels of the reference picture, pixel centres at integers (x from the left,
// y from the top). The features are computed on a model of the picture reduced to kModelHeight
// rows, the size a sheet has when it fills a 640 x 480 frame; keypoints and corners are kept in
// the full picture's pixels all the same.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/reference_image_library.h"
#include "platform/render/image.h"

namespace snowy::ar {

struct SheetFeatures {
  static constexpr int kModelHeight = 560;
  // A picture with fewer keypoints than this cannot be told from a blank page.
  static constexpr int kMinKeypoints = 150;

  std::string name;
  int picture_width = 0, picture_height = 0;
  uint64_t fingerprint = 0;  // of the picture's pixels: a stored file for another picture is stale

  std::vector<cv::Point2f> keypoints;  // picture pixels
  cv::Mat descriptors;                 // one ORB descriptor (32 bytes) per keypoint
  // The picture in grey at the model's size, and at half of it (not stored: made on loading
  // from the picture).
  cv::Mat model, model_half;
  // Corners good for following the sheet from frame to frame (picture pixels).
  std::vector<cv::Point2f> track_points;
  // The picture in grey, small, for checking what a found homography shows; and which of its
  // pixels to compare (all but the colouring area, which the child changes).
  cv::Mat check_picture;  // 8-bit, kCheckWidth wide
  cv::Mat check_mask;     // 8-bit, 255 = compare
  static constexpr int kCheckWidth = 72;

  // The picture's outline: top left, top right, bottom right, bottom left pixel corners.
  std::vector<cv::Point2f> outline() const;
};

// Computes the features of a reference picture (RGBA). nullopt, with a reason naming the sheet in
// `error`, when the picture is empty or has too few features to be recognised.
std::optional<SheetFeatures> build_sheet_features(const std::string& name, const Image& picture,
                                                  ColouringRect colouring_area, std::string& error);

// The fingerprint of a picture's pixels.
uint64_t picture_fingerprint(const Image& picture);

// Writes the features to a file; false with a reason when it cannot.
bool save_sheet_features(const SheetFeatures& features, const std::string& path,
                         std::string& error);
// Reads the features of `picture` written by save_sheet_features. nullopt, with a reason, when
// the file is missing, damaged or made from another picture.
std::optional<SheetFeatures> load_sheet_features(const std::string& path, const Image& picture,
                                                 std::string& error);

}  // namespace snowy::ar
