/*
 * Init takes the starting angles and distance from the camera's pose. Each late update turns input
 * into desired angles and a desired distance, moves the actual values part of the way there, and
 * then derives the camera position from rotation, distance and target. Rotation must be updated
 * before position, because the position is measured back along the new view direction.
 */
#include "app/first_screens/smooth_camera_orbit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/fields.h"
#include "platform/core/world.h"

namespace {

using snowy::Quat;
using snowy::Vec3;

// The angle in degrees between two directions (0..180).
float angle_between(const Vec3& a, const Vec3& b) {
  const float la = snowy::length(a), lb = snowy::length(b);
  if (la <= 0 || lb <= 0) return 0;
  // Rounding can push the quotient slightly past 1, where acos would return NaN.
  const float c = std::clamp(snowy::dot(a, b) / (la * lb), -1.0f, 1.0f);
  return std::acos(c) * 180.0f / std::numbers::pi_v<float>;
}

// Normalised linear interpolation along the shorter arc, t clamped to 0..1.
Quat interpolate(const Quat& a, Quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // A quaternion and its negative describe the same rotation, so flipping b when the dot product
  // is negative selects the shorter way round.
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
  Quat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
         a.w + (b.w - a.w) * t};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (n <= 0) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

float SmoothCameraOrbit::ClampAngle(float angle, float min, float max) {
  if (angle < -360) angle += 360;
  if (angle > 360) angle -= 360;
  return std::clamp(angle, min, max);
}

void SmoothCameraOrbit::Init() {
  snowy::GameObject& camera = object();
  const Vec3 forward = camera.rotation().rotate({0, 0, 1});
  // A target is made only when none is set, so the second Init, from start(), reuses the first
  // one's. It lies `distance` ahead along the view, which keeps the camera where it is if the
  // offset is zero.
  if (!target) {
    snowy::GameObject& made = world().create(kTargetName);
    made.set_position(camera.position() + forward * distance);
    target = &made;
  }
  currentDistance = desiredDistance = distance;
  position = camera.position();
  rotation = currentRotation = desiredRotation = camera.rotation();
  xDeg = angle_between({1, 0, 0}, camera.rotation().rotate({1, 0, 0}));
  yDeg = angle_between({0, 1, 0}, camera.rotation().rotate({0, 1, 0}));
  position = target->position() - (rotation.rotate({0, 0, 1}) * currentDistance + targetOffset);
}

void SmoothCameraOrbit::turn(float dt, float rate) {
  desiredRotation = Quat::euler(yDeg, xDeg, 0);
  currentRotation = object().rotation();
  // The step is a share of the remaining turn: with dt 0.02, dampening 5 and rate 1 it is 0.1, and
  // rate 2 doubles it to 0.2.
  rotation = interpolate(currentRotation, desiredRotation, dt * zoomDampening * rate);
  object().set_rotation(rotation);
}

void SmoothCameraOrbit::late_update() {
  const snowy::Input& input = world().input();
  const float dt = static_cast<float>(world().delta_time());
  if (input.mouse_button(2) && input.key_held("LeftAlt") && input.key_held("LeftControl")) {
    // Scaling by the current distance makes zoom steps smaller close to the target and larger far
    // away.
    desiredDistance -= input.axis("Mouse Y") * dt * static_cast<float>(zoomRate) * 0.125f *
                       std::fabs(desiredDistance);
  } else if (input.mouse_button(0)) {
    // At the default speed of 200, one unit of axis movement turns the orbit by 4 degrees.
    xDeg += input.axis("Mouse X") * xSpeed * 0.02f;
    yDeg -= input.axis("Mouse Y") * ySpeed * 0.02f;
    yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    turn(dt, 1);
    idleTimer = idleSmooth = 0;
  } else {
    idleTimer += dt;
    // Zero or a negative autoRotate switches the idle turn off.
    if (idleTimer > autoRotate && autoRotate > 0) {
      // The ramp feeds on itself, so the turn starts gently and speeds up until it reaches 1; at
      // the default xSpeed that is 0.2 degrees per frame.
      idleSmooth = std::clamp(idleSmooth + (dt + idleSmooth) * 0.005f, 0.0f, 1.0f);
      xDeg += xSpeed * 0.001f * idleSmooth;
    }
    yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
    turn(dt, 2);
  }
  desiredDistance -= input.axis("Mouse ScrollWheel") * dt * static_cast<float>(zoomRate) *
                     std::fabs(desiredDistance);
  desiredDistance = std::clamp(desiredDistance, minDistance, maxDistance);
  // Capping the share at 1 keeps a long frame from overshooting the desired distance.
  currentDistance += (desiredDistance - currentDistance) * std::min(dt * zoomDampening, 1.0f);
  if (!target) return;
  position = target->position() - (rotation.rotate({0, 0, 1}) * currentDistance + targetOffset);
  object().set_position(position);
}

void SmoothCameraOrbit::declare_fields(snowy::Fields& fields) {
  fields.add("target", target);
  fields.add("targetOffset", targetOffset);
  fields.add("distance", distance);
  fields.add("maxDistance", maxDistance);
  fields.add("minDistance", minDistance);
  fields.add("xSpeed", xSpeed);
  fields.add("ySpeed", ySpeed);
  fields.add("yMinLimit", yMinLimit);
  fields.add("yMaxLimit", yMaxLimit);
  fields.add("zoomRate", zoomRate);
  fields.add("panSpeed", panSpeed);
  fields.add("zoomDampening", zoomDampening);
  fields.add("autoRotate", autoRotate);
  fields.add("xDeg", xDeg);
  fields.add("yDeg", yDeg);
  fields.add("currentDistance", currentDistance);
  fields.add("desiredDistance", desiredDistance);
  fields.add("position", position);
  fields.add("idleTimer", idleTimer);
  fields.add("idleSmooth", idleSmooth);
}
