#pragma once
// Small vector and matrix types for transforms and projection. Units: metres and degrees at the
// API, radians inside. Matrices are column-major in memory but indexed m(row, col).

#include <array>
#include <cmath>

namespace snowy {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(const Vec4&, const Vec4&) = default;
};

float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& v);
Vec3 normalized(const Vec3& v);

// Unit quaternion rotation.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  static Quat identity() { return {}; }
  static Quat axis_angle(const Vec3& axis, float degrees);
  // Rotation by Euler angles in degrees, applied about z, then x, then y.
  static Quat euler(float x_deg, float y_deg, float z_deg);
  static Quat euler(const Vec3& deg) { return euler(deg.x, deg.y, deg.z); }
  Quat operator*(const Quat& o) const;
  Vec3 rotate(const Vec3& v) const;
  Quat inverse() const { return {-x, -y, -z, w}; }
  // Euler angles in degrees (0..360) that give this rotation with euler().
  Vec3 to_euler() const;
};

struct Mat4 {
  std::array<float, 16> m{};  // column-major: m[col * 4 + row]

  static Mat4 identity();
  static Mat4 translate_rotate_scale(const Vec3& t, const Quat& r, const Vec3& s);
  static Mat4 perspective(float fov_y_deg, float aspect, float near_plane, float far_plane);
  static Mat4 orthographic(float half_height, float aspect, float near_plane, float far_plane);

  float& operator()(int row, int col) { return m[col * 4 + row]; }
  float operator()(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(const Vec4& v) const;
  Vec3 transform_point(const Vec3& p) const;  // with perspective divide
  Mat4 inverse() const;
  friend bool operator==(const Mat4&, const Mat4&) = default;
};

// Inline: it runs per vertex in the renderer and the region capture.
inline Vec4 Mat4::operator*(const Vec4& v) const {
  const Mat4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
          a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

}  // namespace snowy
