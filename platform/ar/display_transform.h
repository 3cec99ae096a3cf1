#pragma once
// How the camera image covers the screen.
//
// The image fills the screen (aspect fill), centred, turned to the screen's orientation: the
// sensor is upright in landscape left; portrait turns the image a quarter turn clockwise,
// landscape right half a turn, portrait upside down a quarter turn anticlockwise.
//
// The display transform is a 4 x 4 matrix M that maps a viewport point of the screen (x 0..1
// left to right, y 0..1 bottom to top) to normalised image coordinates (u 0..1 from the image's
// left edge, v 0..1 from its top edge, i.e. pixel (u W, v H)):
//   (u, v, 0, 1) = M * (x, y, 0, 1)      (column vector; M(r, c) row r, column c)
// In portrait with an image wider than the screen, for instance:
//   u = 0.5 - sy (y - 0.5),  v = 0.5 - sx (x - 0.5),  sx, sy = visible fractions (<= 1)
// so M(1, 0) = -sx, M(1, 1) = 0, M(0, 1) = -sy.
// In engine texture coordinates of a texture holding the image rows top to bottom, the point is
// (u, 1 - v).
//
// The camera background keeps M on its material under kDisplayTransformProperty and sets its
// camera's vertical field of view so that the AR camera's projection and the displayed image
// agree: a point of the camera frame projects through the AR camera to viewport (x, y), and
// M * (x, y) is where the sensor images it.

#include "platform/ar/camera_frame.h"
#include "platform/core/math.h"
#include "platform/core/screen.h"

namespace snowy::ar {

constexpr const char* kDisplayTransformProperty = "_DisplayTransform";

// Quarter turns clockwise from the sensor image to the screen: 0 landscape left, 1 portrait,
// 2 landscape right, 3 portrait upside down.
int quarter_turns(ScreenOrientation orientation);

struct DisplayGeometry {
  Mat4 transform;            // viewport -> normalised image coordinates (see the file comment)
  float field_of_view = 60;  // degrees, vertical, for the AR camera
  // Visible fraction of the turned image along the screen's x and y (1 = all of it).
  float visible_x = 1, visible_y = 1;
  int turns = 0;
};

// The geometry of an image of these intrinsics on a screen of that size and orientation.
DisplayGeometry display_geometry(const CameraIntrinsics& intrinsics, int screen_width,
                                 int screen_height, ScreenOrientation orientation);

// Maps a viewport point through the transform: normalised image coordinates (u right, v down).
Vec2 viewport_to_image(const Mat4& transform, Vec2 viewport);
// The inverse: the viewport point that shows normalised image point (u, v).
Vec2 image_to_viewport(const Mat4& transform, Vec2 image);

}  // namespace snowy::ar
