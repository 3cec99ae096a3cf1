#include "platform/render/background_rect.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/rasterizer.h"
#include "platform/render/texture.h"

namespace snowy::raster {
namespace {

// Planes with detail at every scale, so that a wrong texel or weight shows.
std::shared_ptr<Material> yuv_material(int w, int h) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  std::vector<uint8_t> luma(static_cast<size_t>(w) * h), chroma(static_cast<size_t>(cw) * ch * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      luma[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x * y));
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<uint8_t>(i * 37 % 251);
  auto y_texture = std::make_shared<Texture>(0, 0, TextureFormat::r8);
  auto c_texture = std::make_shared<Texture>(0, 0, TextureFormat::rg8);
  EXPECT_TRUE(y_texture->set_data(TextureFormat::r8, w, h, luma));
  EXPECT_TRUE(c_texture->set_data(TextureFormat::rg8, cw, ch, chroma));
  auto m = make_material(Shader::camera_background);
  m->set_texture("_textureY", y_texture);
  m->set_texture("_textureCbCr", c_texture);
  return m;
}

std::shared_ptr<Material> rgba_material(int w, int h) {
  Image picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.set(x, y, {uint8_t(x * 3 + y), uint8_t((x ^ y) * 5), uint8_t(y * 9), 255});
  return make_material(Shader::camera_background, make_texture(picture));
}

struct Drawn {
  bool drawn = false;
  Image image;
};

Drawn draw_rect(const Material& m, const CornerUvs& c, int w, int h, bool vector,
                bool kernels = true) {
  Drawn d{false, Image(w, h, {1, 2, 3, 4})};
  d.drawn = draw_background_rect({d.image.pixels.data(), nullptr, w, h}, m, c, {vector, kernels});
  return d;
}

// The same corners as a quad of two triangles, as the rasterizer draws meshes.
Image draw_mesh(const Material& m, const CornerUvs& c, int w, int h) {
  Image out(w, h, {1, 2, 3, 4});
  Mesh quad;
  const Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
  quad.set_vertices(corners);
  quad.set_uvs(0, c.uv);
  quad.set_triangles(triangles);
  Rasterizer r;
  r.draw({out.pixels.data(), nullptr, w, h}, quad, m, Mat4::identity(), Mat4::identity(), {});
  return out;
}

int worst_difference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return worst;
}

// Display layouts of a landscape picture: upright and turned a quarter either way, mirrored,
// cropped (the corners reach exactly 0 and 1, so the edge pixels clamp), and shrunk so far that
// eight pixels no longer fit one load.
struct Layout {
  const char* name;
  CornerUvs corners;  // bottom left, bottom right, top right, top left
  int width, height;
};
const Layout kLayouts[] = {
    {"upright", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 83, 45},
    {"turned", {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}, 45, 83},
    {"turned back", {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}}, 45, 83},
    {"mirrored", {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}, 83, 45},
    {"turned and cropped", {{{0.9f, 0.05f}, {0.9f, 0.95f}, {0.1f, 0.95f}, {0.1f, 0.05f}}}, 61, 97},
    {"turned and shrunk", {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}, 17, 29},
    // 1.2 texels a pixel: eight pixels still fit one load, four no longer fit a half's.
    {"upright, shrunk a little", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 60, 34},
    {"upright, odd size", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 8, 9},
};

TEST(BackgroundRect, VectorAndScalarPathsGiveTheBytesOfTheMesh) {
  const auto yuv = yuv_material(72, 40);
  const auto rgba = rgba_material(72, 40);
  for (const Layout& l : kLayouts) {
    for (const auto* m : {yuv.get(), rgba.get()}) {
      SCOPED_TRACE(std::string(l.name) + (m == yuv.get() ? ", planes" : ", RGBA"));
      const Drawn vector = draw_rect(*m, l.corners, l.width, l.height, true);
      const Drawn scalar = draw_rect(*m, l.corners, l.width, l.height, false);
      const Drawn runs = draw_rect(*m, l.corners, l.width, l.height, false, false);
      ASSERT_TRUE(vector.drawn && scalar.drawn && runs.drawn);
      EXPECT_EQ(worst_difference(vector.image, scalar.image), 0);
      // The kernels' scalar twin against the triangle path's runs, which it stands in for.
      EXPECT_EQ(worst_difference(scalar.image, runs.image), 0);
      // The mesh's planes come from its triangles and may differ in their last bits.
      EXPECT_LE(worst_difference(scalar.image, draw_mesh(*m, l.corners, l.width, l.height)), 1);
    }
  }
}

// Every instruction set the vector kernel is built for that this processor runs (groups of eight
// in one vector or in two halves of four), against the scalar bytes: every layout, whole and in
// bands that cut its blocks of eight rows.
TEST(BackgroundRect, EveryBuildOfTheVectorKernelGivesTheScalarBytes) {
  const auto yuv = yuv_material(72, 40);
  const auto rgba = rgba_material(72, 40);
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    // Every build with real vectors, 128 bits and wider (wasm SIMD128 too), runs the kernels.
    EXPECT_EQ(background_kernels_chosen(), target != HWY_SCALAR && target != HWY_EMU128);
    for (const Layout& l : kLayouts)
      for (const auto* m : {yuv.get(), rgba.get()}) {
        SCOPED_TRACE(std::string(l.name) + (m == yuv.get() ? ", planes" : ", RGBA"));
        const Drawn scalar = draw_rect(*m, l.corners, l.width, l.height, false);
        EXPECT_EQ(
            worst_difference(draw_rect(*m, l.corners, l.width, l.height, true).image, scalar.image),
            0);
        Image banded(l.width, l.height, {1, 2, 3, 4});
        const Target whole{banded.pixels.data(), nullptr, l.width, l.height};
        for (int j = 0; j < l.height; j += 11)
          ASSERT_TRUE(draw_background_rect(whole.band(j, j + 11), *m, l.corners, {true}));
        EXPECT_EQ(worst_difference(banded, scalar.image), 0);
      }
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(BackgroundRect, LeavesTheTargetAloneWhereItCannotDraw) {
  const auto yuv = yuv_material(72, 40);
  // Corners of a trapezoid: no affine map of the picture.
  const CornerUvs trapezoid{{{0, 0}, {1, 0}, {0.8f, 1}, {0.2f, 1}}};
  EXPECT_FALSE(draw_rect(*yuv, trapezoid, 40, 30, true).drawn);
  const CornerUvs not_finite{{{0, 0}, {1, 0}, {1, 1}, {0, NAN}}};
  EXPECT_FALSE(draw_rect(*yuv, not_finite, 40, 30, true).drawn);
  // A material without a picture.
  const auto empty = make_material(Shader::camera_background);
  const Drawn d = draw_rect(*empty, kLayouts[0].corners, 40, 30, true);
  EXPECT_FALSE(d.drawn);
  EXPECT_EQ(d.image.at(5, 5), (Rgba{1, 2, 3, 4}));
}

}  // namespace
}  // namespace snowy::raster
