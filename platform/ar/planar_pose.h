#pragma once
// The pose of a flat sheet from the four corners of its outline in a camera image (planar PnP).

#include <array>
#include <optional>

#include <opencv2/core.hpp>

#include "platform/ar/camera_frame.h"
#include "platform/ar/tracking.h"

namespace snowy::ar {

// The sheet's pose in the AR camera's frame (tracking.h) when its outline corners (top left, top
// right, bottom right, bottom left as printed) are seen at `corners`: sensor pixels with pixel
// centres at integers. `size` is the printed width and height in metres, `quarter_turns` the
// display's turn from the sensor image to the screen (display_transform.h). nullopt when no pose
// fits (corners degenerate, intrinsics missing).
std::optional<Pose> pose_from_corners(const std::array<cv::Point2f, 4>& corners, Vec2 size,
                                      const CameraIntrinsics& intrinsics, int quarter_turns);

// Quaternion of a proper rotation matrix.
Quat quat_from_matrix(const cv::Matx33d& r);

}  // namespace snowy::ar
