#pragma once
// The software rasterizer behind the cameras: textured triangles with perspective-correct
// interpolation, bilinear sampling, an optional depth buffer (less-or-equal test), clipping at
// the near and far planes, and the shaders of Material.
//
// Pixel centres sit at (x + 0.5, y + 0.5) in pixels, image row 0 at the top; a pixel is covered
// when its centre lies inside a triangle (ties on shared edges go to exactly one triangle).
// Colours are written as 8-bit RGBA; a light material's are laid over the target's (BlendMode).

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/color.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace snowy::raster {

// Where a draw goes: width * height RGBA8 pixels, and a depth value (0 near .. 1 far) per pixel
// or none (then nothing is depth tested or written). Only the rows [row_begin, row_end) are
// written: a band of the picture, drawn with the same bytes as when the whole is drawn at once
// (the geometry stays that of the whole target), so that bands can go to different threads.
struct Target {
  uint8_t* color = nullptr;
  float* depth = nullptr;
  int width = 0;
  int height = 0;
  int row_begin = 0;
  int row_end = 1 << 30;

  int first_row() const { return row_begin < 0 ? 0 : row_begin; }
  int end_row() const { return row_end < height ? row_end : height; }
  // The same target limited to rows [begin, end) of this one's rows.
  Target band(int begin, int end) const {
    Target t = *this;
    t.row_begin = begin > first_row() ? begin : first_row();
    t.row_end = end < end_row() ? end : end_row();
    return t;
  }
};

// One directional light and an ambient term, for the standard shader.
struct Lighting {
  Vec3 direction = normalized({-0.3f, -1.0f, 0.5f});  // the way the light travels (world)
  Color color = {0.6f, 0.6f, 0.6f, 1};
  Color ambient = {0.4f, 0.4f, 0.4f, 1};
};

void clear(const Target& target, Color color, bool clear_color, bool clear_depth);

class Rasterizer {
 public:
  // Draws the mesh with the material. model: object to world; view_projection: world to clip.
  // Meshes with bad indices or short channels are drawn as far as they make sense; nothing a
  // mesh or a transform holds (NaN included) makes this fail.
  void draw(const Target& target, const Mesh& mesh, const Material& material, const Mat4& model,
            const Mat4& view_projection, const Lighting& lighting);

  // draw() in two steps, for a target drawn in bands: the vertices once (for the target's size),
  // then each band from them, on any thread (draw_prepared only reads this rasterizer). The
  // mesh and material must stay as they were between the two.
  void prepare(const Target& target, const Mesh& mesh, const Material& material, const Mat4& model,
               const Mat4& view_projection, const Lighting& lighting);
  void draw_prepared(const Target& band, const Mesh& mesh, const Material& material,
                     const Lighting& lighting) const;

  struct Vertex {
    float x, y, z, w;  // clip space
    float u, v;        // uv0
    float light[2];    // diffuse term for the front and the back side (standard shader)
    Vec3 world;        // world position, for face normals
    // Where a vertex inside every clip plane lands, projected once per draw rather than once per
    // triangle using it: pixels * 256 (y down), depth, and the attributes divided by w.
    bool projected;
    int64_t screen_x, screen_y;
    float depth, inv_w, u_w, v_w;
  };

 private:
  std::vector<Vertex> vertices_;  // per-draw scratch, kept to avoid allocating every frame
};

}  // namespace snowy::raster
