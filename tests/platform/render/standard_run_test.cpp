#include "platform/render/standard_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/render/texture.h"

namespace snowy::raster::detail {
namespace {

#if SNOWY_RASTER_AVX2

// The rasterizer's per-pixel path over a run: stepped interpolants, the depth test, the shade.
void scalar_run(const StandardShade& shade, RowInterpolants r, uint8_t* px, float* d, int n) {
  for (int x = 0; x < n; ++x, px += 4) {
    const float zf = static_cast<float>(r.z);
    if (!d || zf <= *d) {
      if (d) *d = zf;
      const float rw = r.affine ? r.affine_w : static_cast<float>(1.0 / r.iw);
      const Rgba c = shade(static_cast<float>(r.uw) * rw, static_cast<float>(r.vw) * rw,
                           static_cast<float>(r.lw) * rw);
      px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = c.a;
    }
    if (d) ++d;
    r.z += r.sz, r.iw += r.sw, r.uw += r.su, r.vw += r.sv, r.lw += r.sl;
  }
}

struct RunCase {
  const char* name;
  RowInterpolants row;
  int n;
  bool depth_buffer;
  bool emission;
};

// Rows in perspective and without, with texture coordinates running off both edges of the
// texture (clamped texels), runs shorter and longer than eight and not a multiple of it, light
// from none to more than full, and a depth buffer that half of the pixels fail.
const RunCase kCases[] = {
    {"perspective, off both edges, depth tested",
     {0.3, 2.0, -0.3, 2.4, 0.2, 0.01, -0.02, 0.061, -0.04, 0.05, false, 1},
     37,
     true,
     false},
    {"affine, inside, no depth buffer, emission",
     {0.5, 1.0, 0.1, 0.8, 0.0, 0.0, 0.0, 0.013, -0.011, 0.09, true, 1},
     16,
     false,
     true},
    {"short perspective run",
     {0.9, 1.5, 0.5, 0.5, 1.2, -0.01, 0.01, 0.02, 0.03, -0.1, false, 1},
     5,
     true,
     true},
};

TEST(StandardRun, VectorPathMatchesThePerPixelShadeToAStepOfAByte) {
  Image picture(13, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x)
      picture.set(
          x, y,
          {uint8_t(x * 19), uint8_t(y * 29), uint8_t((x * y * 7) % 256), uint8_t(128 + x * 9)});
  const auto texture = make_texture(picture);
  StandardShade shade;
  shade.texture = Sampler::of(texture.get());
  shade.tint = {0.9f, 0.8f, 1.0f, 0.7f};
  shade.ambient = {0.4f, 0.35f, 0.3f, 1};
  shade.light = {0.6f, 0.7f, 0.9f, 1};
  ASSERT_EQ(standard_run_avx2_serves(shade), has_avx2());
  if (!has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";

  for (const RunCase& c : kCases) {
    SCOPED_TRACE(c.name);
    shade.emission = c.emission;
    shade.emission_color = {0.3f, 0.0f, 0.1f, 1};
    // Depth alternating in blocks of three between nearer and farther than the run.
    std::vector<float> depth(c.n);
    for (int i = 0; i < c.n; ++i) depth[i] = (i / 3) % 2 ? 0.0f : 1.0f;
    std::vector<float> scalar_depth = depth, vector_depth = depth;
    std::vector<uint8_t> scalar(4 * c.n, 7), vector(4 * c.n, 7);
    scalar_run(shade, c.row, scalar.data(), c.depth_buffer ? scalar_depth.data() : nullptr, c.n);
    standard_run_avx2(shade, c.row, vector.data(), c.depth_buffer ? vector_depth.data() : nullptr,
                      c.n);
    EXPECT_EQ(vector_depth, scalar_depth);
    int worst = 0, written = 0;
    for (size_t i = 0; i < scalar.size(); ++i) {
      worst = std::max(worst, std::abs(int(scalar[i]) - int(vector[i])));
      written += scalar[i] != 7;
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(written, 0);
  }
}

TEST(StandardRun, ShadesWithoutAnRgbaTextureOrWithAnEmissionMapStayScalar) {
  StandardShade untextured;
  EXPECT_FALSE(standard_run_avx2_serves(untextured));
  const auto texture = make_texture(Image(4, 4, {1, 2, 3, 255}));
  StandardShade mapped;
  mapped.texture = Sampler::of(texture.get());
  mapped.emission = true;
  mapped.emission_map = Sampler::of(texture.get());
  EXPECT_FALSE(standard_run_avx2_serves(mapped));
  const auto luma = std::make_shared<Texture>(4, 4, TextureFormat::r8);
  StandardShade grey;
  grey.texture = Sampler::of(luma.get());
  EXPECT_FALSE(standard_run_avx2_serves(grey));
}

#endif

}  // namespace
}  // namespace snowy::raster::detail
