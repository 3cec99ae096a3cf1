#include "platform/render/standard_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include <hwy/targets.h>

#include "platform/core/vector_kernels.h"
#include "platform/render/texture.h"

namespace snowy::raster::detail {
namespace {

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
    // 1/w through zero: infinite and not-a-number coordinates, which clamp to the texture's edge.
    {"w through zero",
     {0.2, 0.0, 0.0, 0.3, 0.5, 0.0, 0.25, 0.1, 0.0, 0.0, false, 1},
     11,
     true,
     false},
};

struct Drawn {
  bool drawn = true;
  std::vector<uint8_t> pixels;
  std::vector<float> depth;
};

// A run drawn over pixels of 7 and a depth buffer alternating in blocks of three between nearer
// and farther than the run; by the vector run, or else by the per-pixel path.
Drawn draw_run(const StandardShade& shade, const RunCase& c, bool vector) {
  Drawn d{true, std::vector<uint8_t>(4 * c.n, 7), std::vector<float>(c.n)};
  for (int i = 0; i < c.n; ++i) d.depth[i] = (i / 3) % 2 ? 0.0f : 1.0f;
  float* depth = c.depth_buffer ? d.depth.data() : nullptr;
  if (vector)
    d.drawn = standard_run(shade, c.row, d.pixels.data(), depth, c.n);
  else
    scalar_run(shade, c.row, d.pixels.data(), depth, c.n);
  return d;
}

int worst_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// Every build of the vector run (each instruction set the processor runs: eight lanes and four)
// gives the same bytes and depths, within a step of a byte of the per-pixel path; the build
// without vectors leaves the run to the per-pixel path.
TEST(StandardRun, EveryBuildGivesTheSameBytesWithinAStepOfThePerPixelShade) {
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
  shade.emission_color = {0.3f, 0.0f, 0.1f, 1};
  EXPECT_EQ(standard_run_serves(shade), vector_kernels_allowed());

  for (const RunCase& c : kCases) {
    SCOPED_TRACE(c.name);
    shade.emission = c.emission;
    const Drawn per_pixel = draw_run(shade, c, false);
    std::optional<Drawn> first;
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
      SCOPED_TRACE(hwy::TargetName(target));
      hwy::SetSupportedTargetsForTest(target);
      const Drawn d = draw_run(shade, c, true);
      if (target == HWY_SCALAR) {
        EXPECT_FALSE(d.drawn);
        continue;
      }
      ASSERT_TRUE(d.drawn);
      EXPECT_EQ(d.depth, per_pixel.depth);
      EXPECT_LE(worst_difference(d.pixels, per_pixel.pixels), 1);
      if (!first) first = d;
      EXPECT_EQ(d.pixels, first->pixels);
    }
    hwy::SetSupportedTargetsForTest(0);
    ASSERT_TRUE(first);
    EXPECT_NE(first->pixels, std::vector<uint8_t>(4 * c.n, 7));
  }
}

TEST(StandardRun, ShadesWithoutAnRgbaTextureOrWithAnEmissionMapStayScalar) {
  StandardShade untextured;
  EXPECT_FALSE(standard_run_serves(untextured));
  const auto texture = make_texture(Image(4, 4, {1, 2, 3, 255}));
  StandardShade mapped;
  mapped.texture = Sampler::of(texture.get());
  mapped.emission = true;
  mapped.emission_map = Sampler::of(texture.get());
  EXPECT_FALSE(standard_run_serves(mapped));
  const auto luma = std::make_shared<Texture>(4, 4, TextureFormat::r8);
  StandardShade grey;
  grey.texture = Sampler::of(luma.get());
  EXPECT_FALSE(standard_run_serves(grey));
}

}  // namespace
}  // namespace snowy::raster::detail
