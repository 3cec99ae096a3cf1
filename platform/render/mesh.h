#pragma once
// Mesh: vertex positions (object space, metres), triangles as index triples, four
// texture-coordinate channels uv0..uv3 and optional normals.
//
// Ownership: meshes live in std::shared_ptr<Mesh>; mesh filters and skinned renderers hold them.
// Setters copy their input; writing a channel of the same length as before allocates nothing,
// so a component may rewrite coordinates every frame.
//
// Winding: a triangle whose vertices run clockwise as seen by the camera faces it (front face).
// Nothing is culled unless a material asks (see Material), so winding only matters then.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace snowy {

class Mesh : public Lived {
 public:
  static constexpr int kUvChannels = 4;

  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // A new mesh with the same name and data.
  std::shared_ptr<Mesh> copy() const;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  std::span<const Vec3> vertices() const { return vertices_; }
  void set_vertices(std::span<const Vec3> vertices) {
    vertices_.assign(vertices.begin(), vertices.end());
  }
  size_t vertex_count() const { return vertices_.size(); }

  // Index triples; indices outside the vertex range make their triangle be skipped.
  std::span<const uint32_t> triangles() const { return triangles_; }
  void set_triangles(std::span<const uint32_t> indices) {
    triangles_.assign(indices.begin(), indices.end());
  }

  // Channel 0..3; an out-of-range channel reads empty and ignores writes. A channel shorter
  // than the vertex list reads (0, 0) for the missing vertices.
  std::span<const Vec2> uvs(int channel) const;
  void set_uvs(int channel, std::span<const Vec2> uvs);

  std::span<const Vec3> normals() const { return normals_; }
  void set_normals(std::span<const Vec3> normals) {
    normals_.assign(normals.begin(), normals.end());
  }
  // Area-weighted vertex normals from the triangles (a flat shape keeps its face normal).
  void recalculate_normals();

  // Axis-aligned bounds of the vertices (both zero for an empty mesh).
  Vec3 bounds_min() const;
  Vec3 bounds_max() const;

  // --- Shapes --------------------------------------------------------------------------------
  // All are centred on the origin, with normals. Quad and xy grid: in the xy plane, facing -z
  // (seen upright by a camera on -z looking along +z), uv (0,0) at the bottom-left corner and
  // (1,1) at the top-right.
  static std::shared_ptr<Mesh> make_quad(float width = 1, float height = 1);
  enum class Plane { xy, xz };
  // columns x rows vertices (each at least 2) over a width x height rectangle, uv 0..1 across.
  // xz: lying flat, facing +y, u along +x and v along +z.
  static std::shared_ptr<Mesh> make_grid(int columns, int rows, float width, float height,
                                         Plane plane = Plane::xy);
  // A box of the given size; each face has its own four vertices and uv 0..1.
  static std::shared_ptr<Mesh> make_box(const Vec3& size);
  // A cylinder along y with closed ends; u runs around the side, v from bottom to top.
  static std::shared_ptr<Mesh> make_cylinder(float radius, float height, int segments = 16);

 private:
  std::string name_;
  std::vector<Vec3> vertices_;
  std::vector<uint32_t> triangles_;
  std::array<std::vector<Vec2>, kUvChannels> uvs_;
  std::vector<Vec3> normals_;
};

}  // namespace snowy
