/*
 * Requires that a picture drawn in horizontal bands has the same colour and depth bytes as one
 * drawn in a single go. draw_scene cuts the target at given row limits and draws all of scene()
 * into one band after another, while the threaded test leaves the bands to draw_in_bands and the
 * shared pool. Both take the projection from the full picture, so a band limits which rows are
 * written and not where things land. The background rectangle is compared in the same way through
 * its own function.
 */
#include "platform/render/raster_bands.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/worker_pool.h"
#include "platform/render/background_rect.h"
#include "platform/render/mesh.h"
#include "platform/render/texture.h"
#include "tests/support/desktop_only.h"

namespace snowy::raster {
namespace {

// Red changes by 11 from one column to the next and by 1 from one row to the next, so a lookup
// that slips by one texel reads another value.
std::shared_ptr<Texture> pattern_texture(int w, int h) {
  Image picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.set(x, y, {uint8_t(x * 11 + y), uint8_t((x ^ y) * 7), uint8_t(y * 13), 255});
  return make_texture(picture);
}

// Brightness has one byte a pixel, and colour has two bytes for each 2 x 2 block of pixels. The
// halves round up so that an odd last column or row still has colour: 73 pixels would need 37.
std::shared_ptr<Material> yuv_background(int w, int h) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> luma(static_cast<size_t>(w) * h), chroma(static_cast<size_t>(cw) * ch * 2);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 7 % 253);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 37 % 251);
  auto y_texture = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto c_texture = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  // The textures start at 0 x 0 and get their size here. EXPECT is used because ASSERT returns
  // without a value and cannot stand in a function that returns one.
  EXPECT_TRUE(y_texture->set_data(TextureFormat::r8, w, h, luma));
  EXPECT_TRUE(c_texture->set_data(TextureFormat::rg8, cw, ch, chroma));
  auto m = make_material(Shader::camera_background);
  m->set_texture("_textureY", y_texture);
  m->set_texture("_textureCbCr", c_texture);
  return m;
}

// One draw of a scene: every shader path of the rasterizer (runs of the camera background, the
// flat colour, the standard shader's vector runs, light laid over, perspective and affine).
struct Draw {
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  Mat4 model;
  // Set for the draws that use the identity as their projection and get no depth buffer.
  bool orthographic;
};

// Order matters: the backgrounds are drawn without depth and would cover anything before them, and
// the light blends with what is already there, so it comes last. Each call builds new meshes and
// materials.
std::vector<Draw> scene() {
  std::vector<Draw> draws;
  auto quad = std::make_shared<Mesh>();
  // The corners span -1 to 1, so under the identity the quad fills the target. Its texture
  // coordinates are uneven, so both change along a row and along a column.
  const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const Vec2 uvs[4] = {{0.1f, 0.05f}, {0.9f, 0.1f}, {0.95f, 0.9f}, {0.05f, 0.95f}};
  const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
  quad->set_vertices(corners);
  quad->set_uvs(0, uvs);
  quad->set_triangles(triangles);
  draws.push_back({quad, yuv_background(90, 50), Mat4::identity(), true});
  draws.push_back(
      {quad, make_material(Shader::camera_background, pattern_texture(64, 36)),
       Mat4::translate_rotate_scale({0.2f, -0.1f, 0}, Quat::euler({0, 0, 20}), {0.6f, 0.7f, 1}),
       true});
  auto box = make_material(Shader::standard, pattern_texture(32, 32));
  draws.push_back({Mesh::make_box({1, 1, 1}), box,
                   Mat4::translate_rotate_scale({0, 0, 4}, Quat::euler({30, 40, 10}), {1, 1, 1}),
                   false});
  auto flat = make_material(Shader::standard);
  flat->set_main_color({0.3f, 0.8f, 0.2f, 1});
  draws.push_back({Mesh::make_grid(7, 5, 4, 3), flat,
                   Mat4::translate_rotate_scale({0, -1, 5}, Quat::euler({-70, 0, 0}), {1, 1, 1}),
                   false});
  auto light = make_material(Shader::unlit, pattern_texture(16, 8));
  light->set_blend(BlendMode::light);
  draws.push_back(
      {Mesh::make_cylinder(0.8f, 2, 12), light,
       Mat4::translate_rotate_scale({0.5f, 0, 3.5f}, Quat::euler({10, 0, 30}), {1, 1, 1}), false});
  return draws;
}

struct Picture {
  std::vector<uint8_t> color;
  std::vector<float> depth;
};

// Draws the scene into a w x h target, band by band through the given row limits.
Picture draw_scene(int w, int h, const std::vector<int>& limits) {
  Picture p{std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0),
            std::vector<float>(static_cast<size_t>(w) * h, 1.0f)};
  const Target whole{p.color.data(), p.depth.data(), w, h};
  const float aspect = static_cast<float>(w) / h;
  // The aspect is that of the whole picture; taking it from a band would stretch the scene
  // differently in each one.
  const Mat4 perspective = Mat4::perspective(60, aspect, 0.3f, 50);
  for (size_t b = 0; b + 1 < limits.size(); ++b) {
    Target band = whole.band(limits[b], limits[b + 1]);
    // This must touch the rows of its own band only, or it would wipe the bands already drawn.
    clear(band, {0.2f, 0.1f, 0.4f, 1}, true, true);
    Rasterizer r;
    for (const Draw& d : scene()) {
      // A copy, so that dropping the depth buffer for one draw leaves it in place for the next.
      Target t = band;
      if (d.orthographic) t.depth = nullptr;  // the runs paths draw without a depth buffer
      r.draw(t, *d.mesh, *d.material, d.model, d.orthographic ? Mat4::identity() : perspective, {});
    }
  }
  return p;
}

TEST(RasterBands, ABandGetsTheBytesOfTheWholeDrawing) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<int> limits;
  };
  // The limits must reach from the first row to the last, since a row in no band keeps its initial
  // zeros and differs from the whole. With -5, 33, 200 on 70 rows, the bands have to act as rows 0
  // to 32 and 33 to 69.
  const Case cases[] = {
      {"eights and ones", 97, 131, {0, 8, 9, 17, 64, 65, 128, 131}},
      {"an empty band and a single row", 64, 48, {0, 0, 1, 30, 30, 48}},
      {"off the picture's rows", 41, 70, {-5, 33, 200}},
      {"quarter-turned screen", 150, 60, {0, 16, 24, 40, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture whole = draw_scene(c.width, c.height, {0, c.height});
    const Picture banded = draw_scene(c.width, c.height, c.limits);
    EXPECT_EQ(whole.color, banded.color);
    EXPECT_EQ(whole.depth, banded.depth);
  }
}

TEST(RasterBands, TheBackgroundRectangleInBandsIsTheWhole) {
  const auto m = yuv_background(128, 72);
  const CornerUvs layouts[] = {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},   // upright
                               {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}};  // turned a quarter
  for (const CornerUvs& corners : layouts) {
    for (bool vector : {true, false}) {
      // Both pictures start from the same fill, so a row that a band leaves undrawn keeps it and
      // shows up against the whole.
      Image whole(73, 157, {1, 2, 3, 4}), banded(73, 157, {1, 2, 3, 4});
      ASSERT_TRUE(
          draw_background_rect({whole.pixels.data(), nullptr, 73, 157}, *m, corners, {vector}));
      // Bands of 13, 3, 48, 86 and 7 rows, which together make the 157.
      const int limits[] = {0, 13, 16, 64, 150, 157};
      for (size_t b = 0; b + 1 < std::size(limits); ++b) {
        const Target t =
            Target{banded.pixels.data(), nullptr, 73, 157}.band(limits[b], limits[b + 1]);
        ASSERT_TRUE(draw_background_rect(t, *m, corners, {vector}));
      }
      EXPECT_EQ(whole.pixels, banded.pixels) << (vector ? "vector" : "scalar");
    }
  }
}

TEST(RasterBands, OneThreadAndSeveralDrawTheSameBands) {
  SNOWY_NEEDS_THREADS();
  const int w = 120, h = 700;
  std::vector<Picture> pictures;
  for (int threads : {1, 4}) {
    WorkerPool::resize_shared(threads);
    const Target whole{nullptr, nullptr, w, h};
    // The pool must be resized before this, as the number of bands depends on its threads: one
    // thread has to give a single band.
    EXPECT_EQ(band_count(whole) > 1, threads > 1);
    std::vector<int> seen(static_cast<size_t>(h), 0);
    Picture p{std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0),
              std::vector<float>(static_cast<size_t>(w) * h, 1.0f)};
    // One rasterizer for each band index, so that bands running at the same time share none.
    std::vector<Rasterizer> rasterizers(static_cast<size_t>(band_count(whole)));
    const Target target{p.color.data(), p.depth.data(), w, h};
    const Mat4 perspective = Mat4::perspective(60, float(w) / h, 0.3f, 50);
    draw_in_bands(target, [&](const Target& band, int index) {
      // Bands may run at once, yet no two write the same counter as long as their rows do not
      // overlap. An overlap would leave a 2, a gap a 0.
      for (int y = band.first_row(); y < band.end_row(); ++y) ++seen[y];
      clear(band, {0.2f, 0.1f, 0.4f, 1}, true, true);
      for (const Draw& d : scene()) {
        Target t = band;
        if (d.orthographic) t.depth = nullptr;
        rasterizers[index].draw(t, *d.mesh, *d.material, d.model,
                                d.orthographic ? Mat4::identity() : perspective, {});
      }
    });
    EXPECT_EQ(seen, std::vector<int>(static_cast<size_t>(h), 1)) << "every row once";
    pictures.push_back(std::move(p));
  }
  // Later tests use the same pool, so it goes back to its default size.
  WorkerPool::resize_shared(WorkerPool::default_thread_count());
  EXPECT_EQ(pictures[0].color, pictures[1].color);
  EXPECT_EQ(pictures[0].depth, pictures[1].depth);
}

}  // namespace
}  // namespace snowy::raster
