/*
 * Stores mesh data and builds quads, grids, boxes and cylinders centred on the origin. The
 * builders append to parallel position, uv and normal arrays, where one index means the same
 * vertex in each, plus a list of triangle indices; assemble then copies these into a new Mesh.
 * Flat rectangles come from add_face, while the cylinder writes its own vertices because its side
 * normals turn with the angle.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <numbers>

namespace snowy {
namespace {

// Appends a columns x rows grid of vertices spanning centre +- right +- up, with uv 0..1 from
// the bottom-left, and its triangles wound clockwise as seen from the side `normal` points to
// (cross(right, up) must equal -normal).
void add_face(std::vector<Vec3>& vertices, std::vector<Vec2>& uvs, std::vector<Vec3>& normals,
              std::vector<uint32_t>& triangles, const Vec3& centre, const Vec3& right,
              const Vec3& up, const Vec3& normal, int columns, int rows) {
  // Indices count from the vertices already present, so several faces can share one set of arrays:
  // the second face of a box starts at 4.
  const uint32_t base = static_cast<uint32_t>(vertices.size());
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Needs at least 2 columns and 2 rows, or this divides by zero; make_grid raises smaller
      // counts first.
      float u = static_cast<float>(c) / static_cast<float>(columns - 1);
      float v = static_cast<float>(r) / static_cast<float>(rows - 1);
      // Maps 0..1 to -1..1, so right and up are half extents: with 3 columns, u is 0, 0.5 and 1,
      // which lands on centre - right, centre and centre + right.
      vertices.push_back(centre + right * (2 * u - 1) + up * (2 * v - 1));
      uvs.push_back({u, v});
      normals.push_back(normal);
    }
  for (int r = 0; r + 1 < rows; ++r)
    for (int c = 0; c + 1 < columns; ++c) {
      // Vertices lie row by row from the bottom, so the one above is a whole row of columns
      // further on. With 3 columns, r = 1 and c = 0 this gives bl 3, br 4, tl 6 and tr 7, each
      // plus base.
      uint32_t bl = base + static_cast<uint32_t>(r * columns + c);
      uint32_t br = bl + 1;
      uint32_t tl = bl + static_cast<uint32_t>(columns);
      uint32_t tr = tl + 1;
      triangles.insert(triangles.end(), {bl, tl, tr, bl, tr, br});
    }
}

std::shared_ptr<Mesh> assemble(std::string name, const std::vector<Vec3>& vertices,
                               const std::vector<Vec2>& uvs, const std::vector<Vec3>& normals,
                               const std::vector<uint32_t>& triangles) {
  auto mesh = std::make_shared<Mesh>(std::move(name));
  mesh->set_vertices(vertices);
  mesh->set_uvs(0, uvs);
  mesh->set_normals(normals);
  mesh->set_triangles(triangles);
  return mesh;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::copy() const {
  auto m = std::make_shared<Mesh>(name_);
  m->vertices_ = vertices_;
  m->triangles_ = triangles_;
  m->uvs_ = uvs_;
  m->normals_ = normals_;
  return m;
}

std::span<const Vec2> Mesh::uvs(int channel) const {
  // The check comes before the cast, which would turn a negative channel into a huge index.
  if (channel < 0 || channel >= kUvChannels) return {};
  return uvs_[static_cast<size_t>(channel)];
}

void Mesh::set_uvs(int channel, std::span<const Vec2> uvs) {
  if (channel < 0 || channel >= kUvChannels) return;
  uvs_[static_cast<size_t>(channel)].assign(uvs.begin(), uvs.end());
}

void Mesh::recalculate_normals() {
  // Starts every sum at zero and matches the vertex count, so no earlier normals leak into the
  // result.
  normals_.assign(vertices_.size(), Vec3{});
  const size_t n = vertices_.size();
  // The bound i + 2 leaves out an incomplete triple at the end of the list.
  for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    uint32_t a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    if (a >= n || b >= n || c >= n) continue;
    // Clockwise seen from the front: cross(b - a, c - a) points to the viewer.
    Vec3 face = cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    // The cross product is as long as twice the triangle's area, so adding it unnormalized lets
    // larger triangles weigh more; only the finished sum is normalized.
    for (uint32_t k : {a, b, c}) normals_[k] = normals_[k] + face;
  }
  for (Vec3& v : normals_) v = normalized(v);
}

Vec3 Mesh::bounds_min() const {
  if (vertices_.empty()) return {};
  // Starting from a vertex and not from zero keeps the origin out of the bounds of a mesh that
  // lies away from it.
  Vec3 m = vertices_[0];
  for (const Vec3& v : vertices_) m = {std::min(m.x, v.x), std::min(m.y, v.y), std::min(m.z, v.z)};
  return m;
}

Vec3 Mesh::bounds_max() const {
  if (vertices_.empty()) return {};
  Vec3 m = vertices_[0];
  for (const Vec3& v : vertices_) m = {std::max(m.x, v.x), std::max(m.y, v.y), std::max(m.z, v.z)};
  return m;
}

std::shared_ptr<Mesh> Mesh::make_quad(float width, float height) {
  return make_grid(2, 2, width, height, Plane::xy);
}

std::shared_ptr<Mesh> Mesh::make_grid(int columns, int rows, float width, float height,
                                      Plane plane) {
  columns = std::max(columns, 2);
  rows = std::max(rows, 2);
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> t;
  // Half sizes are passed because add_face reaches that far to both sides of the centre.
  if (plane == Plane::xy)
    add_face(v, uv, n, t, {}, {width / 2, 0, 0}, {0, height / 2, 0}, {0, 0, -1}, columns, rows);
  else
    add_face(v, uv, n, t, {}, {width / 2, 0, 0}, {0, 0, height / 2}, {0, 1, 0}, columns, rows);
  return assemble(columns == 2 && rows == 2 ? "Quad" : "Grid", v, uv, n, t);
}

std::shared_ptr<Mesh> Mesh::make_box(const Vec3& size) {
  const float x = size.x / 2, y = size.y / 2, z = size.z / 2;
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> t;
  // In each call right and up are picked so that their cross product is the opposite of the
  // normal, which is why opposite faces flip the sign of right or up. Corners are not shared
  // between faces, as each needs its own normal and uv: 24 vertices and 12 triangles in all.
  add_face(v, uv, n, t, {0, 0, -z}, {x, 0, 0}, {0, y, 0}, {0, 0, -1}, 2, 2);   // front
  add_face(v, uv, n, t, {0, 0, z}, {-x, 0, 0}, {0, y, 0}, {0, 0, 1}, 2, 2);    // back
  add_face(v, uv, n, t, {x, 0, 0}, {0, 0, z}, {0, y, 0}, {1, 0, 0}, 2, 2);     // right
  add_face(v, uv, n, t, {-x, 0, 0}, {0, 0, -z}, {0, y, 0}, {-1, 0, 0}, 2, 2);  // left
  add_face(v, uv, n, t, {0, y, 0}, {x, 0, 0}, {0, 0, z}, {0, 1, 0}, 2, 2);     // top
  add_face(v, uv, n, t, {0, -y, 0}, {x, 0, 0}, {0, 0, -z}, {0, -1, 0}, 2, 2);  // bottom
  return assemble("Box", v, uv, n, t);
}

std::shared_ptr<Mesh> Mesh::make_cylinder(float radius, float height, int segments) {
  // Fewer than 3 segments would enclose no volume.
  segments = std::max(segments, 3);
  const float h = height / 2;
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<uint32_t> t;
  auto ring = [&](int i) {
    float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
    return Vec3{std::cos(a), 0, std::sin(a)};
  };
  // Side: columns follow increasing angle, which runs to the right as seen from outside.
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i <= segments; ++i) {
      // The ring runs to i == segments, repeating the first position, because the seam needs both
      // u = 0 and u = 1. 16 segments thus take 17 vertices a row.
      Vec3 d = ring(i);
      v.push_back({d.x * radius, row ? h : -h, d.z * radius});
      uv.push_back({static_cast<float>(i) / static_cast<float>(segments), static_cast<float>(row)});
      // The unit direction from the axis is the outward side normal, whatever the radius.
      n.push_back(d);
    }
  const uint32_t cols = static_cast<uint32_t>(segments + 1);
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    uint32_t bl = i, br = i + 1, tl = i + cols, tr = i + cols + 1;
    t.insert(t.end(), {bl, tl, tr, bl, tr, br});
  }
  // Caps: a centre and a ring each, fanned clockwise as seen from outside.
  for (int top = 0; top < 2; ++top) {
    const float y = top ? h : -h;
    const uint32_t centre = static_cast<uint32_t>(v.size());
    // The caps get vertices of their own, since the rim needs a normal along y here and a sideways
    // one on the side.
    v.push_back({0, y, 0});
    uv.push_back({0.5f, 0.5f});
    n.push_back({0, top ? 1.0f : -1.0f, 0});
    for (int i = 0; i <= segments; ++i) {
      Vec3 d = ring(i);
      v.push_back({d.x * radius, y, d.z * radius});
      // Maps the unit circle onto a disc of radius 0.5 around (0.5, 0.5); v is mirrored on the
      // bottom cap, which is seen from the other side.
      uv.push_back({0.5f + d.x / 2, 0.5f + (top ? d.z : -d.z) / 2});
      n.push_back({0, top ? 1.0f : -1.0f, 0});
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      // The ring starts right after the centre. Its repeated last vertex lets b be a + 1 for the
      // last segment too, without wrapping round.
      uint32_t a = centre + 1 + i, b = a + 1;
      if (top)
        t.insert(t.end(), {centre, b, a});
      else
        t.insert(t.end(), {centre, a, b});
    }
  }
  return assemble("Cylinder", v, uv, n, t);
}

}  // namespace snowy
