#include "platform/ar/camera_frame.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <random>

namespace snowy::ar {
namespace {

// Every build of the vector twin this processor runs gives the scalar twin's bytes, for sizes
// around its groups of four vectors of four, eight and sixteen pixels, odd widths and heights
// (whose last blocks repeat the edge pixels) and one pixel.
TEST(RgbaToYuv, TwinsGiveTheSameBytes) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1},  {2, 2},  {3, 3},  {7, 2},   {31, 3},  {32, 2},
               {33, 5}, {64, 1}, {95, 4}, {129, 2}, {1280, 3}};
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    std::mt19937 rng(7);
    for (const auto& size : sizes) {
      Image rgba(size.w, size.h);
      for (uint8_t& b : rgba.pixels) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> luma, chroma, luma_best, chroma_best;
      rgba_to_yuv(rgba, luma, chroma, InstructionSet::baseline);
      rgba_to_yuv(rgba, luma_best, chroma_best, InstructionSet::best);
      EXPECT_EQ(luma_best, luma) << size.w << " x " << size.h;
      EXPECT_EQ(chroma_best, chroma) << size.w << " x " << size.h;
    }
  }
  hwy::SetSupportedTargetsForTest(0);
}

// Known colours, converted the same way by both twins: a run of 40 pixels of each, two rows.
TEST(RgbaToYuv, ConvertsKnownColours) {
  const struct {
    Rgba colour;
    uint8_t y, cb, cr;
  } cases[] = {{{255, 255, 255, 255}, 255, 128, 128},
               {{0, 0, 0, 255}, 0, 128, 128},
               {{255, 0, 0, 255}, 76, 85, 255},
               {{0, 255, 0, 255}, 150, 44, 21},
               {{0, 0, 255, 255}, 29, 255, 107}};
  for (InstructionSet set : {InstructionSet::baseline, InstructionSet::best})
    for (const auto& c : cases) {
      Image rgba(40, 2);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 40; ++x) rgba.set(x, y, c.colour);
      std::vector<uint8_t> luma, chroma;
      rgba_to_yuv(rgba, luma, chroma, set);
      for (uint8_t l : luma) ASSERT_EQ(l, c.y);
      for (size_t i = 0; i < chroma.size(); i += 2) {
        ASSERT_EQ(chroma[i], c.cb);
        ASSERT_EQ(chroma[i + 1], c.cr);
      }
    }
}

}  // namespace
}  // namespace snowy::ar
