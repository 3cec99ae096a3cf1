#include "platform/ui/ui_blend_run.h"

#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <vector>

namespace snowy {
namespace {

// Each test below runs once for every instruction set the vector paths are built for that this
// processor runs (AVX2, SSE4, ...; the emulated and scalar builds too).
template <class Check>
void for_every_build(const Check& check) {
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    check();
  }
  hwy::SetSupportedTargetsForTest(0);
}

void blend_runs_give_the_scalar_bytes();
void mask_runs_give_the_bytes_of_blend_pixel();

TEST(BlendRun, EveryBuildOfTheVectorPathsGivesTheScalarBytes) {
  EXPECT_GE(hwy::SupportedAndGeneratedTargets().size(), 1u);
  for_every_build([] {
    blend_runs_give_the_scalar_bytes();
    mask_runs_give_the_bytes_of_blend_pixel();
  });
}

// The vector path against the scalar one, byte for byte: opacities from barely there to almost
// opaque, pixels from 0 to 255, runs shorter than a vector step and with a tail after them.
void blend_runs_give_the_scalar_bytes() {
  const float opacities[] = {0.004f, 0.3f, 0.5f, 0.77f, 0.999f};
  const int lengths[] = {0, 3, 8, 29};
  for (float a : opacities)
    for (int n : lengths) {
      SCOPED_TRACE(testing::Message() << "opacity " << a << ", " << n << " pixels");
      const BlendRunColour c{{255 * a, 128 * a, 3 * a, 255 * a}, 1 - a};
      std::vector<uint8_t> scalar(4 * n + 4), vector;
      for (size_t i = 0; i < scalar.size(); ++i) scalar[i] = static_cast<uint8_t>(i * 53 % 256);
      vector = scalar;
      blend_run(scalar.data(), n, c, false);
      blend_run(vector.data(), n, c, true);
      EXPECT_EQ(vector, scalar);
      // The pixel after the run is not touched.
      EXPECT_EQ(scalar[4 * n], static_cast<uint8_t>(4 * n * 53 % 256));
    }
}

// Masks with empty stretches, partial and full coverage, over colours of every opacity: the
// vector path leaves the empty pixels alone and gives the others blend_pixel's bytes.
void mask_runs_give_the_bytes_of_blend_pixel() {
  const Rgba colours[] = {{250, 20, 90, 255}, {10, 200, 30, 128}, {0, 0, 0, 1}};
  const float opacities[] = {1.0f, 0.6f, 0.0f, -0.5f};  // below 0: no ink at all
  constexpr int n = 45;
  std::vector<uint8_t> mask(n);
  for (int i = 0; i < n; ++i) mask[i] = i < 9 ? 0 : static_cast<uint8_t>(i * 97 % 256);
  mask[20] = 255;
  for (const Rgba& c : colours)
    for (float alpha : opacities) {
      SCOPED_TRACE(testing::Message() << "alpha " << int(c.a) << ", opacity " << alpha);
      std::vector<uint8_t> expected(4 * n);
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 31 % 256);
      std::vector<uint8_t> vector = expected;
      for (int i = 0; i < n; ++i)
        if (mask[i]) blend_pixel(&expected[4 * i], c, mask[i] / 255.0f * alpha);
      blend_mask_run(vector.data(), mask.data(), n, c, alpha, true);
      EXPECT_EQ(vector, expected);
    }
}

}  // namespace
}  // namespace snowy
