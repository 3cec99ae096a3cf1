/*
 * Converts points between world, viewport and screen space from the object's pose and the camera's
 * lens fields. Nothing is cached, so each call sees the current pose, fields and target size. The
 * screen functions only scale by the pixel size around the viewport ones, which carry the
 * camera-space distance in z so that a point can be converted back.
 */
#include "platform/render/camera.h"

#include <cmath>
#include <numbers>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"

namespace snowy {

void Camera::declare_fields(Fields& fields) {
  fields.add("cullingMask", culling_mask);
  fields.add("orthographic", orthographic);
  fields.add("orthographicSize", orthographic_size);
}

int Camera::pixel_width() const {
  return target_texture ? target_texture->width() : world().screen().width;
}

int Camera::pixel_height() const {
  return target_texture ? target_texture->height() : world().screen().height;
}

float Camera::aspect() const {
  const int w = pixel_width(), h = pixel_height();
  return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

Mat4 Camera::camera_to_world_matrix() const {
  // Unit scale keeps the matrix rigid, which the inverse below relies on.
  return Mat4::translate_rotate_scale(object().position(), object().rotation(), {1, 1, 1});
}

Mat4 Camera::world_to_camera_matrix() const {
  // Inverse of a rigid transform: rotate back, then undo the translation.
  const Quat inv = object().rotation().inverse();
  // The matrix rotates before it translates, so the offset must be rotated too. An unrotated
  // camera at z = -10 gets t.z = 10, which puts the world origin 10 in front of it.
  const Vec3 t = inv.rotate(object().position()) * -1.0f;
  return Mat4::translate_rotate_scale(t, inv, {1, 1, 1});
}

Mat4 Camera::projection_matrix(float aspect) const {
  if (orthographic)
    return Mat4::orthographic(orthographic_size, aspect, near_clip_plane, far_clip_plane);
  return Mat4::perspective(field_of_view, aspect, near_clip_plane, far_clip_plane);
}

Vec3 Camera::world_to_viewport_point(const Vec3& world) const {
  const Vec3 p = world_to_camera_matrix().transform_point(world);
  const Vec4 clip = projection_matrix() * Vec4{p.x, p.y, p.z, 1};
  // Orthographic: w is 1. Perspective: w is the camera-space z; a point in the camera's plane
  // (w = 0) has no finite projection and reads as infinite or NaN, as it should.
  return {(clip.x / clip.w + 1) * 0.5f, (clip.y / clip.w + 1) * 0.5f, p.z};
}

Vec3 Camera::viewport_to_world_point(const Vec3& viewport) const {
  const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
  Vec3 p;
  if (orthographic) {
    p = {nx * orthographic_size * aspect(), ny * orthographic_size, viewport.z};
  } else {
    // Dividing by 360 rather than 180 gives half the angle in radians: 60 degrees yields tan 30 =
    // 0.577, so at distance 10 the top edge lies 5.77 above the axis.
    const float t = std::tan(field_of_view * std::numbers::pi_v<float> / 360.0f);
    p = {nx * t * aspect() * viewport.z, ny * t * viewport.z, viewport.z};
  }
  return camera_to_world_matrix().transform_point(p);
}

Vec3 Camera::world_to_screen_point(const Vec3& world) const {
  const Vec3 v = world_to_viewport_point(world);
  return {v.x * static_cast<float>(pixel_width()), v.y * static_cast<float>(pixel_height()), v.z};
}

Vec3 Camera::screen_to_world_point(const Vec3& screen) const {
  const float w = static_cast<float>(pixel_width()), h = static_cast<float>(pixel_height());
  // An empty target has no pixels to divide by, so that axis falls back to the middle of the view.
  return viewport_to_world_point(
      {w > 0 ? screen.x / w : 0.5f, h > 0 ? screen.y / h : 0.5f, screen.z});
}

}  // namespace snowy
