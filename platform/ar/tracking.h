#pragma once
// Basic types of image tracking: tracking states, poses of printed sheets, and the sheet's own
// frame.
//
// Camera frame (the AR camera's view as the screen shows it): +x to the right of the screen,
// +y up, +z straight ahead, metres. It is the AR camera object's local space.
//
// Sheet frame (the local space of a tracked image's object): the printed sheet lies in the x-z
// plane, centred on the origin, its printed side facing +y, +x towards its right edge and +z
// towards its top edge; 1 unit = 1 metre. Mesh::make_grid(..., Mesh::Plane::xz) lies exactly so.
// Content modelled with +y up therefore stands on the sheet.

#include <array>
#include <string>

#include "platform/core/math.h"

namespace snowy::ar {

// The framework's tracking state codes.
enum class TrackingState : int {
  none = 0,      // never found
  limited = 1,   // found before, not tracked well now (out of view, for instance)
  tracking = 2,  // tracked
};

inline int code(TrackingState state) { return static_cast<int>(state); }

// A rigid pose: position in metres and rotation.
struct Pose {
  Vec3 position;
  Quat rotation;
  Mat4 matrix() const { return Mat4::translate_rotate_scale(position, rotation, {1, 1, 1}); }
  friend bool operator==(const Pose& a, const Pose& b) {
    return a.position == b.position && a.rotation.x == b.rotation.x &&
           a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w;
  }
};

// Where a sheet lies in the camera image, as a detector saw it: the homography from the sheet
// frame's plane (x, z in metres) to normalised sensor image coordinates (u from the image's left
// edge, v from its top edge, 0..1; pixel (u W, v H)), and the image's size in pixels. Unknown
// (width 0) where the provider does not look at images (a scripted provider).
struct SheetInImage {
  std::array<double, 9> homography{};  // row-major
  int width = 0, height = 0;

  bool known() const { return width > 0 && height > 0; }
  // The normalised image point of the sheet point (x, z).
  Vec2 image_point(float x, float z) const {
    const auto& h = homography;
    const double w = h[6] * x + h[7] * z + h[8];
    return {static_cast<float>((h[0] * x + h[1] * z + h[2]) / w),
            static_cast<float>((h[3] * x + h[4] * z + h[5]) / w)};
  }
  friend bool operator==(const SheetInImage&, const SheetInImage&) = default;
};

// Where a sheet lies by default before the camera: 0.4 m straight ahead, facing it squarely.
constexpr float kDefaultSheetDistance = 0.4f;

// The pose, in the camera frame, of a sheet whose centre is at `position` and which is turned by
// Euler angles in degrees (about x, y, z; applied in the engine's order: z, then x, then y) from
// the frontal pose. At angles 0 the sheet faces the camera squarely and upright: its printed side
// (sheet +y) points at the camera (camera -z) and its top edge (sheet +z) up (camera +y).
Pose sheet_pose(const Vec3& position, const Vec3& euler_degrees = {});

inline Pose default_sheet_pose() { return sheet_pose({0, 0, kDefaultSheetDistance}); }

// A sheet on a table as a child holding a phone over it sees it: the line of sight meets the
// sheet at about 40 degrees, the sheet's bottom edge nearest, its centre straight ahead.
constexpr Vec3 kTableViewAngles{50, 0, 0};
inline Pose table_view_sheet_pose() {
  return sheet_pose({0, 0, kDefaultSheetDistance}, kTableViewAngles);
}

}  // namespace snowy::ar
