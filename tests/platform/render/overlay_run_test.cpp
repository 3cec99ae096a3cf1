#include "platform/render/overlay_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <hwy/targets.h>

#include "platform/render/mesh.h"
#include "platform/render/raster_shaders.h"
#include "platform/render/rasterizer.h"

namespace snowy::raster {
namespace {

std::shared_ptr<Texture> picture_texture(int w, int h, uint8_t alpha_step) {
  Image picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.set(x, y,
                  {uint8_t(x * 41 + y * 3), uint8_t(255 - y * 17), uint8_t((x * y * 29) % 256),
                   uint8_t((x + y) * alpha_step)});
  return make_texture(picture);
}

std::shared_ptr<Material> overlay(BlendMode blend, std::shared_ptr<Texture> texture, Color tint,
                                  float opacity) {
  auto m = make_material(Shader::unlit, std::move(texture));
  m->set_blend(blend);
  m->set_main_color(tint);
  m->set_float("_Opacity", opacity);
  m->set_cull(CullMode::off);
  return m;
}

struct Draw {
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  Mat4 model;
};

// An opaque textured wall that hides part of what comes after it, then the overlays over it: a
// shadow lying on the wall (its own triangles, so every depth ties with the wall's, as a contact
// shadow's ties with the ground), a tilted shadow whose texture coordinates run off the texture
// on every side, a cone of light
// from a one-texel-wide fade (a beam), tinted brighter than white so that the light clamps, and
// a cylinder of light from a patterned texture crossing the wall (half of its pixels fail the
// depth test), all in perspective and seen up close so that rows run from one pixel to many.
std::vector<Draw> scene() {
  std::vector<Draw> draws;
  auto wall = make_material(Shader::unlit, picture_texture(9, 7, 0));
  draws.push_back(
      {Mesh::make_grid(3, 2, 3, 2, Mesh::Plane::xy), wall,
       Mat4::translate_rotate_scale({0.6f, 0.2f, 4}, Quat::euler({0, 35, 0}), {1, 1, 1})});
  draws.push_back({draws[0].mesh,
                   overlay(BlendMode::shadow, picture_texture(11, 6, 23), {1, 1, 1, 1}, 0.8f),
                   draws[0].model});
  auto grid = Mesh::make_grid(4, 3, 4, 3, Mesh::Plane::xz);
  std::vector<Vec2> off_edges(grid->uvs(0).begin(), grid->uvs(0).end());
  for (Vec2& uv : off_edges) uv = {uv.x * 1.7f - 0.35f, uv.y * 1.5f - 0.2f};
  grid->set_uvs(0, off_edges);
  draws.push_back(
      {grid, overlay(BlendMode::shadow, picture_texture(16, 8, 13), {1, 1, 1, 0.9f}, 0.7f),
       Mat4::translate_rotate_scale({0, -0.8f, 4.5f}, Quat::euler({15, 20, 0}), {1, 1, 1})});
  Image fade(1, 32);
  for (int y = 0; y < 32; ++y) fade.set(0, y, {255, 255, 255, uint8_t(y * 8)});
  draws.push_back(
      {Mesh::make_cylinder(0.5f, 3, 11),
       overlay(BlendMode::light, make_texture(fade), {1.6f, 1.2f, 0.4f, 1.3f}, 0.75f),
       Mat4::translate_rotate_scale({-0.4f, 0.1f, 3}, Quat::euler({80, 10, 0}), {1, 1, 1})});
  draws.push_back(
      {Mesh::make_cylinder(0.7f, 2, 13),
       overlay(BlendMode::light, picture_texture(5, 3, 40), {0.9f, 0.7f, 1, 1}, 1),
       Mat4::translate_rotate_scale({0.5f, 0, 4.2f}, Quat::euler({10, 0, 30}), {1, 1, 1})});
  return draws;
}

struct Picture {
  std::vector<uint8_t> color;
  std::vector<float> depth;
};

Picture draw(int w, int h, size_t draws) {
  Picture p{std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0),
            std::vector<float>(static_cast<size_t>(w) * h, 1.0f)};
  Target target{p.color.data(), p.depth.data(), w, h};
  clear(target, {0.3f, 0.5f, 0.2f, 0.8f}, true, true);
  const Mat4 perspective = Mat4::perspective(60, static_cast<float>(w) / h, 0.3f, 50);
  Rasterizer r;
  const std::vector<Draw> all = scene();
  for (size_t i = 0; i < draws && i < all.size(); ++i)
    r.draw(target, *all[i].mesh, *all[i].material, all[i].model, perspective, {});
  return p;
}

// Every build of the overlay run (each instruction set the processor runs, eight lanes and four,
// and the scalar twin the scalar switch takes) gives exactly the bytes of the per-pixel path, at
// sizes whose rows end in every way.
TEST(OverlayRun, EveryBuildGivesThePerPixelPathsBytes) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{97, 61}, Size{64, 64}, Size{203, 151}, Size{480, 270}}) {
    SCOPED_TRACE(size.width);
    detail::set_overlay_runs(false);
    const Picture per_pixel = draw(size.width, size.height, 99);
    detail::set_overlay_runs(true);
    const Picture wall_only = draw(size.width, size.height, 1);
    ASSERT_NE(per_pixel.color, wall_only.color);  // the overlays show
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
      SCOPED_TRACE(hwy::TargetName(target));
      hwy::SetSupportedTargetsForTest(target);
      const Picture p = draw(size.width, size.height, 99);
      EXPECT_EQ(p.color, per_pixel.color);
      EXPECT_EQ(p.depth, per_pixel.depth);
    }
    hwy::SetSupportedTargetsForTest(0);
    SCOPED_TRACE("scalar twin");
    detail::set_vector_paths(false);
    const Picture scalar = draw(size.width, size.height, 99);
    detail::set_vector_paths(true);
    EXPECT_EQ(scalar.color, per_pixel.color);
    EXPECT_EQ(scalar.depth, per_pixel.depth);
  }
}

// A mesh of jittered triangles over the whole picture, its edges steep, nearly flat and through
// pixel centres, darkened once by a shadow: every pixel is covered by exactly one triangle (no
// gap, none twice), on the per-pixel path (no texture) and on the vector run (a texture).
TEST(OverlayRun, EveryPixelUnderAMeshIsDarkenedOnce) {
  constexpr int kW = 83, kH = 59, kColumns = 9, kRows = 7;
  auto mesh = Mesh::make_grid(kColumns, kRows, 2.6f, 2.6f, Mesh::Plane::xy);
  std::vector<Vec3> jittered(mesh->vertices().begin(), mesh->vertices().end());
  for (int j = 1; j + 1 < kRows; ++j)
    for (int i = 1; i + 1 < kColumns; ++i) {
      Vec3& p = jittered[j * kColumns + i];
      const int k = i * 7 + j * 13;
      p.x += ((k % 5) - 2) * 0.061f;
      // Every third vertex on a pixel centre's row; some rows nearly flat.
      p.y = (k % 3 == 0) ? (1.0f - 2.0f * (std::round((1 - p.y) / 2 * kH - 0.5f) + 0.5f) / kH)
                         : p.y + ((k % 4) - 1.5f) * 0.013f;
    }
  mesh->set_vertices(jittered);
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    auto shadow =
        overlay(BlendMode::shadow, textured ? make_texture(Image(1, 1, {0, 0, 0, 255})) : nullptr,
                {0, 0, 0, 1}, 0.5f);
    std::vector<uint8_t> color(static_cast<size_t>(kW) * kH * 4, 255);
    Target target{color.data(), nullptr, kW, kH};
    Rasterizer().draw(target, *mesh, *shadow, Mat4::identity(), Mat4::identity(), {});
    int wrong = 0;
    for (size_t i = 0; i < color.size(); i += 4) wrong += color[i] != 128 || color[i + 3] != 255;
    EXPECT_EQ(wrong, 0) << "first pixel " << int(color[0]);
  }
}

TEST(OverlayRun, OnlyRgbaTexturesTakeTheRuns) {
  const auto rgba = make_texture(Image(4, 4, {1, 2, 3, 255}));
  const auto luma = std::make_shared<Texture>(4, 4, TextureFormat::r8);
  EXPECT_TRUE(detail::overlay_run_serves(Sampler::of(rgba.get())));
  EXPECT_FALSE(detail::overlay_run_serves(Sampler::of(luma.get())));
  EXPECT_FALSE(detail::overlay_run_serves(Sampler{}));
}

}  // namespace
}  // namespace snowy::raster
