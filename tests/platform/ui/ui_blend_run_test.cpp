#include "platform/ui/ui_blend_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace snowy {
namespace {

// The vector path against the scalar one, byte for byte: opacities from barely there to almost
// opaque, pixels from 0 to 255, runs shorter than a vector step and with a tail after them.
TEST(BlendRun, VectorPathGivesTheScalarBytes) {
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

}  // namespace
}  // namespace snowy
