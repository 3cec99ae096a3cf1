// The scene's anti-aliasing: a hard silhouette gets blended pixels on both sides of its edge,
// and nothing else in the picture changes.
#include "platform/render/edge_smoothing.h"

#include <gtest/gtest.h>

#include <vector>

namespace snowy::raster {
namespace {

TEST(EdgeSmoothing, BlendsAcrossSilhouettesAndLeavesTheRestAsDrawn) {
  const int w = 40, h = 30;
  std::vector<uint8_t> color(w * h * 4, 0);
  std::vector<float> depth(w * h, 1.0f);
  // A white square at depth 0.5 on black: columns 10..29, rows 8..21; inside it a step to 0.3.
  for (int y = 8; y < 22; ++y)
    for (int x = 10; x < 30; ++x) {
      depth[y * w + x] = x < 20 ? 0.5f : 0.3f;
      for (int k = 0; k < 3; ++k) color[(y * w + x) * 4 + k] = 240;
    }
  const std::vector<uint8_t> drawn = color;
  smooth_geometry_edges(color, depth, w, h);
  auto at = [&](int x, int y) { return color[(y * w + x) * 4]; };
  auto was = [&](int x, int y) { return drawn[(y * w + x) * 4]; };
  // Across the left edge: the outside brightens, the inside darkens, both in between.
  EXPECT_GT(at(9, 14), 0);
  EXPECT_LT(at(10, 14), 240);
  EXPECT_GT(at(10, 14), at(9, 14));
  // Across the top edge likewise.
  EXPECT_GT(at(15, 7), 0);
  EXPECT_LT(at(15, 8), 240);
  // Far from any edge, inside and outside, and the alpha channel: as drawn.
  EXPECT_EQ(at(15, 14), was(15, 14));
  EXPECT_EQ(at(2, 2), was(2, 2));
  EXPECT_EQ(at(35, 27), was(35, 27));
  for (size_t i = 3; i < color.size(); i += 4) ASSERT_EQ(color[i], drawn[i]);
  // A depth step between two surfaces of one colour shows no change.
  EXPECT_EQ(at(20, 14), 240);
  // Wrong sizes are left alone.
  std::vector<uint8_t> small(16, 7);
  smooth_geometry_edges(small, depth, w, h);
  EXPECT_EQ(small, std::vector<uint8_t>(16, 7));
}

}  // namespace
}  // namespace snowy::raster
