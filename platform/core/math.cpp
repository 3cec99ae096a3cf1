/*
 * Implements the rotation, matrix and projection arithmetic behind object transforms and cameras.
 * Rotations are built from axis and angle, combined as quaternions, and turned into matrix columns
 * by rotating the three unit axes. Products of both quaternions and matrices apply the right-hand
 * operand first, so the order of factors matters throughout. The Euler conversions must agree on
 * one axis order: changing it in euler() means deriving to_euler() again.
 */
#include "platform/core/math.h"

#include <algorithm>
#include <numbers>

namespace snowy {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// Brings an angle into 0..360 with 360 itself excluded. std::fmod keeps the sign, so -90 stays -90
// and then becomes 270. Values within about 0.0001 of a full turn snap to 0, so that rounding
// noise just below zero does not read as nearly 360.
float wrap_degrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}
}  // namespace

float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
Vec3 normalized(const Vec3& v) {
  float l = length(v);
  // A zero vector has no direction; it comes back as zero instead of being divided by its length.
  return l > 0 ? v * (1.0f / l) : Vec3{};
}

Quat Quat::axis_angle(const Vec3& axis, float degrees) {
  Vec3 a = normalized(axis);
  // A quaternion stores half the angle: 90 degrees about y gives y = w = sin 45 = about 0.7071.
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

Quat Quat::euler(float x_deg, float y_deg, float z_deg) {
  // Applied to a vector: first z, then x, then y, so q = qy * qx * qz.
  return axis_angle({0, 1, 0}, y_deg) * axis_angle({1, 0, 0}, x_deg) * axis_angle({0, 0, 1}, z_deg);
}

Quat Quat::operator*(const Quat& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Expands q * v * inverse(q) into two cross products, which is cheaper than two quaternion
// products. This holds only for a unit quaternion.
Vec3 Quat::rotate(const Vec3& v) const {
  Vec3 u{x, y, z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

Vec3 Quat::to_euler() const {
  // Rotation matrix of q = qy * qx * qz; solve for x first (it sits alone in m(1,2)).
  float m12 = 2 * (y * z - w * x);
  // Rounding can push the value slightly past 1, where std::asin would return NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  // Away from the poles, each atan2 pair shares the factor cos(x), which cancels. As asin yields
  // only -90..90 for x, the angles may differ from those given to euler() and still mean the same
  // rotation: (100, 0, 0) comes back as about (80, 180, 180).
  if (std::fabs(sx) < 0.9999f) {
    float m02 = 2 * (x * z + w * y), m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z), m11 = 1 - 2 * (x * x + z * z);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // With x within about 0.8 degrees of straight up or down, y and z turn about nearly the same
    // axis and cos(x) is close to 0. Only their combination can be recovered, so z is fixed at 0
    // and y takes the whole turn.
    float m20 = 2 * (x * z - w * y), m00 = 1 - 2 * (y * y + z * z);
    ey = std::atan2(-m20, m00);
    ez = 0;
  }
  return {wrap_degrees(ex * kRadToDeg), wrap_degrees(ey * kRadToDeg), wrap_degrees(ez * kRadToDeg)};
}

Mat4 Mat4::identity() {
  Mat4 r;
  r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1;
  return r;
}

Mat4 Mat4::translate_rotate_scale(const Vec3& t, const Quat& q, const Vec3& s) {
  Mat4 r = identity();
  // The columns are the rotated axes, each stretched by its own scale, so a point is scaled first,
  // then rotated, then moved by t.
  Vec3 cx = q.rotate({1, 0, 0}) * s.x, cy = q.rotate({0, 1, 0}) * s.y,
       cz = q.rotate({0, 0, 1}) * s.z;
  r(0, 0) = cx.x, r(1, 0) = cx.y, r(2, 0) = cx.z;
  r(0, 1) = cy.x, r(1, 1) = cy.y, r(2, 1) = cy.z;
  r(0, 2) = cz.x, r(1, 2) = cz.y, r(2, 2) = cz.z;
  r(0, 3) = t.x, r(1, 3) = t.y, r(2, 3) = t.z;
  return r;
}

// Camera space looks down +z (left-handed, y up); clip z maps near..far to -1..1.
Mat4 Mat4::perspective(float fov_y_deg, float aspect, float n, float f) {
  Mat4 r;
  float t = 1.0f / std::tan(fov_y_deg * kDegToRad * 0.5f);
  r(0, 0) = t / aspect;
  r(1, 1) = t;
  // With n = 1 and f = 3 these two terms are 2 and -3: z = 1 gives -1 / 1 = -1 and z = 3 gives 3 /
  // 3 = 1.
  r(2, 2) = (f + n) / (f - n);
  r(2, 3) = -2 * f * n / (f - n);
  // Copies the camera-space z into w, so the later divide by w shrinks distant things.
  r(3, 2) = 1;
  return r;
}

// Here w stays 1, so size does not depend on distance. A half_height of 5 with aspect 2 maps x
// from -10..10 and y from -5..5 to -1..1.
Mat4 Mat4::orthographic(float half_height, float aspect, float n, float f) {
  Mat4 r = identity();
  r(0, 0) = 1.0f / (half_height * aspect);
  r(1, 1) = 1.0f / half_height;
  r(2, 2) = 2.0f / (f - n);
  r(2, 3) = -(f + n) / (f - n);
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += (*this)(i, k) * o(k, j);
      r(i, j) = s;
    }
  return r;
}

Vec3 Mat4::transform_point(const Vec3& p) const {
  Vec4 r = (*this) * Vec4{p.x, p.y, p.z, 1};
  // Affine matrices give w = 1 and need no divide; for w = 0 the undivided values are returned
  // instead of infinities.
  if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
  return {r.x, r.y, r.z};
}

Mat4 Mat4::inverse() const {
  // Cofactor expansion; fine for the handful of inversions a frame needs.
  const float* a = m.data();
  std::array<float, 16> inv{};
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first four elements, reusing the cofactors already computed for them.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A singular matrix, such as one with a zero scale on an axis, yields the all-zero matrix, not
  // the identity.
  if (det == 0) return r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

}  // namespace snowy
