#include "platform/ar/display_transform.h"

#include <cmath>
#include <numbers>

namespace snowy::ar {

int quarter_turns(ScreenOrientation orientation) {
  switch (orientation) {
    case ScreenOrientation::landscape_left:
      return 0;
    case ScreenOrientation::portrait:
      return 1;
    case ScreenOrientation::landscape_right:
      return 2;
    case ScreenOrientation::portrait_upside_down:
      return 3;
  }
  return 1;
}

DisplayGeometry display_geometry(const CameraIntrinsics& intrinsics, int screen_width,
                                 int screen_height, ScreenOrientation orientation) {
  DisplayGeometry g;
  g.turns = quarter_turns(orientation);
  const bool sideways = g.turns % 2 == 1;
  // The image as the screen shows it, turned.
  const float shown_w = static_cast<float>(sideways ? intrinsics.height : intrinsics.width);
  const float shown_h = static_cast<float>(sideways ? intrinsics.width : intrinsics.height);
  if (shown_w <= 0 || shown_h <= 0 || screen_width <= 0 || screen_height <= 0) return g;
  const float screen_aspect = static_cast<float>(screen_width) / static_cast<float>(screen_height);
  const float image_aspect = shown_w / shown_h;
  // Aspect fill: the image covers the screen, cropped about the centre along one axis.
  if (image_aspect > screen_aspect)
    g.visible_x = screen_aspect / image_aspect;
  else
    g.visible_y = image_aspect / screen_aspect;

  // Turn: normalised shown coordinates (x right, y up) to image coordinates (u right, v down).
  float r[2][2];
  float t[2];
  switch (g.turns) {
    case 0:
      r[0][0] = 1, r[0][1] = 0, r[1][0] = 0, r[1][1] = -1, t[0] = 0, t[1] = 1;
      break;
    case 1:
      r[0][0] = 0, r[0][1] = -1, r[1][0] = -1, r[1][1] = 0, t[0] = 1, t[1] = 1;
      break;
    case 2:
      r[0][0] = -1, r[0][1] = 0, r[1][0] = 0, r[1][1] = 1, t[0] = 1, t[1] = 0;
      break;
    default:
      r[0][0] = 0, r[0][1] = 1, r[1][0] = 1, r[1][1] = 0, t[0] = 0, t[1] = 0;
      break;
  }
  // Crop: viewport (x, y) to shown coordinates 0.5 + (x - 0.5) * visible.
  const float s[2] = {g.visible_x, g.visible_y};
  const float o[2] = {0.5f - 0.5f * g.visible_x, 0.5f - 0.5f * g.visible_y};
  Mat4 m = Mat4::identity();
  for (int row = 0; row < 2; ++row) {
    m(row, 0) = r[row][0] * s[0];
    m(row, 1) = r[row][1] * s[1];
    m(row, 3) = r[row][0] * o[0] + r[row][1] * o[1] + t[row];
  }
  g.transform = m;

  // The AR camera sees what the screen shows: visible_y of the shown height, in sensor pixels.
  const float half_height = 0.5f * g.visible_y * shown_h;
  if (intrinsics.focal_length > 0)
    g.field_of_view = 2.0f * std::atan(half_height / intrinsics.focal_length) * 180.0f /
                      std::numbers::pi_v<float>;
  return g;
}

Vec2 viewport_to_image(const Mat4& m, Vec2 p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)};
}

Vec2 image_to_viewport(const Mat4& m, Vec2 q) {
  const float a = m(0, 0), b = m(0, 1), c = m(1, 0), d = m(1, 1);
  const float det = a * d - b * c;
  if (det == 0) return {0.5f, 0.5f};
  const float du = q.x - m(0, 3), dv = q.y - m(1, 3);
  return {(d * du - b * dv) / det, (-c * du + a * dv) / det};
}

}  // namespace snowy::ar
