#include "platform/ar/planar_pose.h"

#include <cmath>
#include <opencv2/calib3d.hpp>

namespace snowy::ar {
namespace {

// Sensor pixel offsets (x right, y down) from shown-image offsets (x right, y up) for the
// display's quarter turns; the AR camera frame's x and y are the shown image's.
cv::Matx33d sensor_from_camera(int turns) {
  switch (((turns % 4) + 4) % 4) {
    case 0:
      return {1, 0, 0, 0, -1, 0, 0, 0, 1};
    case 1:
      return {0, -1, 0, -1, 0, 0, 0, 0, 1};
    case 2:
      return {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    default:
      return {0, 1, 0, 1, 0, 0, 0, 0, 1};
  }
}

}  // namespace

Quat quat_from_matrix(const cv::Matx33d& m) {
  const double trace = m(0, 0) + m(1, 1) + m(2, 2);
  double x, y, z, w;
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    w = 0.25 * s, x = (m(2, 1) - m(1, 2)) / s, y = (m(0, 2) - m(2, 0)) / s,
    z = (m(1, 0) - m(0, 1)) / s;
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const double s = 2 * std::sqrt(1 + m(0, 0) - m(1, 1) - m(2, 2));
    w = (m(2, 1) - m(1, 2)) / s, x = 0.25 * s, y = (m(0, 1) + m(1, 0)) / s,
    z = (m(0, 2) + m(2, 0)) / s;
  } else if (m(1, 1) > m(2, 2)) {
    const double s = 2 * std::sqrt(1 + m(1, 1) - m(0, 0) - m(2, 2));
    w = (m(0, 2) - m(2, 0)) / s, x = (m(0, 1) + m(1, 0)) / s, y = 0.25 * s,
    z = (m(1, 2) + m(2, 1)) / s;
  } else {
    const double s = 2 * std::sqrt(1 + m(2, 2) - m(0, 0) - m(1, 1));
    w = (m(1, 0) - m(0, 1)) / s, x = (m(0, 2) + m(2, 0)) / s, y = (m(1, 2) + m(2, 1)) / s,
    z = 0.25 * s;
  }
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n),
          static_cast<float>(w / n)};
}

std::optional<Pose> pose_from_corners(const std::array<cv::Point2f, 4>& corners, Vec2 size,
                                      const CameraIntrinsics& k, int quarter_turns) {
  if (!(k.focal_length > 0) || !(size.x > 0) || !(size.y > 0)) return std::nullopt;
  // The sheet's corners in a frame of its plane: x right, y towards the top edge, z out of the
  // printed side. OpenCV's sensor frame (x right, y down, z ahead) is right-handed, the engine's
  // camera and sheet frames (tracking.h) are left-handed; the two changes of handedness, sheet to
  // plane and sensor to camera, cancel out in the product below.
  const float w = size.x / 2, h = size.y / 2;
  const std::vector<cv::Point3f> plane = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
  const cv::Matx33d plane_from_sheet(1, 0, 0, 0, 0, 1, 0, 1, 0);
  // Pixel centres at integers: the principal point (in pixels whose centres are at i + 0.5)
  // moves half a pixel.
  const cv::Matx33d camera(k.focal_length, 0, k.principal_point.x - 0.5, 0, k.focal_length,
                           k.principal_point.y - 0.5, 0, 0, 1);
  const std::vector<cv::Point2f> image(corners.begin(), corners.end());
  cv::Vec3d rvec, tvec;
  try {
    if (!cv::solvePnP(plane, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE))
      return std::nullopt;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
  cv::Matx33d sensor_from_plane;
  cv::Rodrigues(rvec, sensor_from_plane);
  const cv::Matx33d camera_from_sensor = sensor_from_camera(quarter_turns).t();
  const cv::Matx33d rotation = camera_from_sensor * sensor_from_plane * plane_from_sheet;
  const cv::Vec3d position = camera_from_sensor * tvec;
  if (!(position[2] > 0)) return std::nullopt;
  return Pose{{static_cast<float>(position[0]), static_cast<float>(position[1]),
               static_cast<float>(position[2])},
              quat_from_matrix(rotation)};
}

}  // namespace snowy::ar
