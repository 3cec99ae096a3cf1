/*
 * Places a sheet's colouring area in a photo and cuts it out. capture() runs the photo through a
 * tracking provider and projects the area's corners through the resulting pose, while
 * area_corners() maps them through a given homography. Either set of corners can go to cut(),
 * which relies on their order: top left, top right, bottom right, bottom left.
 */
#include "platform/ar/frames/lens_capture.h"

#include <opencv2/imgproc.hpp>

#include "platform/ar/detecting_image_provider.h"
#include "platform/ar/frames/detection_score.h"

namespace snowy::frames {

LensCapture::LensCapture(std::shared_ptr<const ar::SheetFeatures> features, float width_m,
                         cv::Rect colouring_area)
    : features_(std::move(features)), width_m_(width_m), area_(colouring_area) {}

std::optional<CaptureGeometry> LensCapture::capture(const cv::Mat& bgr,
                                                    std::optional<float> told_fov) const {
  // A provider local to the call keeps one photo's sightings out of the next photo's result.
  ar::DetectingImageProvider provider;
  provider.on_message = [](const std::string&) {};
  const float w = static_cast<float>(features_->picture_width),
              h = static_cast<float>(features_->picture_height);
  // The height follows the picture's aspect ratio: 2000 by 1000 pixels at 0.2 m wide gives 0.1 m.
  const Vec2 size{width_m_, width_m_ * h / w};
  provider.add_features(features_, size);
  ar::CameraImage image;
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  image.width = rgba.cols, image.height = rgba.rows;
  image.rgba.assign(rgba.data, rgba.data + rgba.total() * 4);
  image.intrinsics = ar::pinhole_intrinsics(image.width, image.height,
                                            told_fov.value_or(ar::kDefaultLongSideFieldOfView));
  // An assumed field of view lets the provider put its own measured focal length in place of this
  // one; a told one is kept.
  image.intrinsics.assumed = !told_fov;
  image.version = 1;
  provider.process(image, 0, 0);
  const auto seen = provider.observations();
  if (seen.empty() || seen[0].state != ar::TrackingState::tracking) return std::nullopt;
  const ar::CameraIntrinsics k = provider.camera_intrinsics(image);
  const ar::Pose& pose = seen[0].pose;
  CaptureGeometry out;
  out.focal_length = k.focal_length;
  out.estimated = k.focal_length != image.intrinsics.focal_length;
  // The area's pixel corners in the sheet frame (x to the right edge, z to the top edge), then
  // through the pose into the camera frame (y up) and the pinhole (pixel centres at integers).
  const cv::Point2f picture[4] = {{float(area_.x), float(area_.y)},
                                  {float(area_.x + area_.width), float(area_.y)},
                                  {float(area_.x + area_.width), float(area_.y + area_.height)},
                                  {float(area_.x), float(area_.y + area_.height)}};
  for (int i = 0; i < 4; ++i) {
    // The sheet's origin is its centre: picture x = 0 becomes -size.x / 2, and y = 0 becomes
    // +size.y / 2 because z grows towards the top edge.
    const Vec3 on_sheet{(picture[i].x / w - 0.5f) * size.x, 0, (0.5f - picture[i].y / h) * size.y};
    const Vec3 r = pose.rotation.rotate(on_sheet);
    const Vec3 c{r.x + pose.position.x, r.y + pose.position.y, r.z + pose.position.z};
    // The half pixel converts a principal point measured with pixel centres at i + 0.5; the y term
    // is subtracted because image rows grow downwards.
    out.corners[i] = {k.principal_point.x - 0.5f + k.focal_length * c.x / c.z,
                      k.principal_point.y - 0.5f - k.focal_length * c.y / c.z};
  }
  return out;
}

std::array<cv::Point2f, 4> LensCapture::area_corners(const cv::Matx33d& homography) const {
  // These are the area's outer edges with pixel centres at integers: x = 100 and width 50 span
  // 99.5 to 149.5.
  const std::vector<cv::Point2f> picture = {
      {area_.x - 0.5f, area_.y - 0.5f},
      {area_.x + area_.width - 0.5f, area_.y - 0.5f},
      {area_.x + area_.width - 0.5f, area_.y + area_.height - 0.5f},
      {area_.x - 0.5f, area_.y + area_.height - 0.5f}};
  std::vector<cv::Point2f> photo;
  cv::perspectiveTransform(picture, photo, cv::Mat(homography));
  return {photo[0], photo[1], photo[2], photo[3]};
}

cv::Mat LensCapture::cut(const cv::Mat& bgr, const std::array<cv::Point2f, 4>& corners) const {
  const std::vector<cv::Point2f> picture = {
      {area_.x - 0.5f, area_.y - 0.5f},
      {area_.x + area_.width - 0.5f, area_.y - 0.5f},
      {area_.x + area_.width - 0.5f, area_.y + area_.height - 0.5f},
      {area_.x - 0.5f, area_.y + area_.height - 0.5f}};
  const std::vector<cv::Point2f> photo(corners.begin(), corners.end());
  // The homography runs from picture to photo, so `picture` must list its corners in the same
  // order as `corners`.
  return cut_colouring_area(bgr, cv::Matx33d(cv::getPerspectiveTransform(picture, photo)), area_);
}

}  // namespace snowy::frames
