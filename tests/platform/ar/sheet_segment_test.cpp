#include "platform/ar/sheet_segment.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <random>
#include <vector>

#include "platform/render/image.h"

namespace snowy::ar::detail {
namespace {

// A picture whose every texel differs from its neighbours, so a footprint off by one shows.
Image noise_picture(int w, int h, std::mt19937& rng) {
  Image img(w, h);
  for (uint8_t& b : img.pixels) b = static_cast<uint8_t>(rng());
  return img;
}

// A segment of n pixels whose sheet point runs from (u0, v0) to (u1, v1) (fractions of the
// sheet, 0 .. 1 on it) in perspective, from depth s0 to s1 (below 0: behind the camera).
SegmentStart segment(float w, float h, int n, float u0, float v0, float u1, float v1, float s0,
                     float s1) {
  const float a0 = (u0 - 0.5f) * w * s0, b0 = (v0 - 0.5f) * h * s0;
  const float a1 = (u1 - 0.5f) * w * s1, b1 = (v1 - 0.5f) * h * s1;
  return {a0, b0, s0, (a1 - a0) / n, (b1 - b0) / n, (s1 - s0) / n};
}

// Every build of the vector twin this processor runs gives the baseline's bytes: on pictures
// from the smallest it takes to large ones, over segments of every length around its four, eight
// and sixteen lanes, crossing the sheet's edges (where the footprint clamps to the edge texels),
// passing behind the camera, front and back.
TEST(SheetSegment, VectorTwinGivesTheBaselineBytes) {
  const struct { int w, h; } sizes[] = {{2, 2}, {3, 5}, {2, 40}, {64, 91}, {257, 130}};
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    std::mt19937 rng(11);
    int drawn = 0;
    for (const auto& size : sizes) {
      const Image picture = noise_picture(size.w, size.h, rng);
      const raster::Sampler sampler = rgba_sampler(picture);
      ASSERT_TRUE(vector_segments_fit(sampler));
      std::uniform_real_distribution<float> across(-0.25f, 1.25f), depth(0.3f, 2.0f);
      for (int i = 0; i < 400; ++i) {
        const int n = 1 + i % 41;
        const float w = 0.21f, h = 0.297f;
        const bool behind = i % 9 == 0;
        const SegmentStart at = segment(w, h, n, across(rng), across(rng), across(rng), across(rng),
                                        depth(rng), behind ? -depth(rng) : depth(rng));
        const SheetSampling sheet{sampler, 1 / w, 1 / h, float(size.w), float(size.h), i % 5 != 0};
        std::vector<uint8_t> baseline(4 * n), vector;
        for (int k = 0; k < 4 * n; ++k) baseline[k] = static_cast<uint8_t>(k * 7);
        vector = baseline;
        const std::vector<uint8_t> before = baseline;
        draw_segment_baseline(baseline.data(), n, at, sheet);
        draw_segment_vector(vector.data(), n, at, sheet);
        EXPECT_EQ(vector, baseline)
            << size.w << " x " << size.h << " picture, segment " << i << " of " << n << " pixels";
        if (vector != baseline) break;  // the next picture, then the next build
        drawn += baseline != before;
      }
    }
    EXPECT_GT(drawn, 1000);  // the segments do cross the sheet
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Exactly on the sheet's edges (u or v 0 or 1) a pixel is drawn, with the edge texels.
TEST(SheetSegment, EdgesOfTheSheetAreDrawnWithTheEdgeTexels) {
  Image picture(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) picture.set(x, y, {uint8_t(60 * x), uint8_t(60 * y), 9, 255});
  const SheetSampling sheet{rgba_sampler(picture), 1, 1, 4, 4, true};
  // Eight pixels from the left edge to the right one along the top edge (v = 1).
  const SegmentStart at{-0.5f, 0.5f, 1, 1 / 7.0f, 0, 0};
  for (InstructionSet set : {InstructionSet::baseline, InstructionSet::best}) {
    Image out(8, 1);
    segment_drawer(sheet.picture, set)(out.pixels.data(), 8, at, sheet);
    EXPECT_EQ(out.at(0, 0), (Rgba{0, 0, 9, 255}));
    EXPECT_EQ(out.at(7, 0), (Rgba{180, 0, 9, 255}));
  }
}

}  // namespace
}  // namespace snowy::ar::detail
