#include "platform/render/png_filters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace snowy::png_filter {
namespace {

// Two rows of bytes that reach every corner of the predictors: the extremes 0 and 255 (where
// Paeth's distances leave a byte), equal neighbours (its ties), and noise.
std::vector<uint8_t> bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint8_t r = static_cast<uint8_t>(seed >> 24);
    switch ((seed >> 8) % 4) {
      case 0:
        v[i] = r & 1 ? 255 : 0;
        break;
      case 1:
        v[i] = i ? v[i - 1] : r;
        break;
      default:
        v[i] = r;
        break;
    }
  }
  return v;
}

// The vector filters and the fused costs give the bytes and sums of their one-byte-at-a-time
// definitions, for both pixel sizes and at lengths on either side of each vector step.
TEST(PngFilters, VectorPathsMatchTheirScalarTwins) {
  for (size_t bpp : {3u, 4u})
    for (size_t n : {1u, 3u, 4u, 15u, 16u, 19u, 20u, 35u, 36u, 64u, 1536u, 2048u}) {
      const std::vector<uint8_t> row = bytes(n, static_cast<uint32_t>(n * 7 + bpp));
      const std::vector<uint8_t> prior = bytes(n, static_cast<uint32_t>(n * 13 + bpp));
      for (int t = 0; t < kTypes; ++t) {
        const Type type = static_cast<Type>(t);
        std::vector<uint8_t> fast(n), slow(n);
        apply(type, row.data(), prior.data(), n, bpp, fast.data());
        apply_scalar(type, row.data(), prior.data(), n, bpp, slow.data());
        EXPECT_EQ(fast, slow) << "type " << t << ", " << n << " bytes, " << bpp << " a pixel";
      }
      uint64_t fast[kTypes], slow[kTypes];
      costs(row.data(), prior.data(), n, bpp, fast);
      costs_scalar(row.data(), prior.data(), n, bpp, slow);
      EXPECT_EQ(std::vector<uint64_t>(fast, fast + kTypes),
                std::vector<uint64_t>(slow, slow + kTypes))
          << n << " bytes, " << bpp << " a pixel";
    }
}

// The definitions themselves, on two RGB pixels. In the second pixel each channel has Paeth
// take another neighbour: a (left) for red, c (above left) for green, b (above) for blue.
TEST(PngFilters, EachTypeSubtractsItsPredictorModulo256) {
  const uint8_t row[] = {10, 100, 200, 100, 100, 100};
  const uint8_t prior[] = {250, 55, 190, 200, 10, 0};
  struct Case {
    Type type;
    std::vector<uint8_t> filtered;
  } cases[] = {
      {none, {10, 100, 200, 100, 100, 100}}, {sub, {10, 100, 200, 90, 0, 156}},
      {up, {16, 45, 10, 156, 90, 100}},      {average, {141, 73, 105, 251, 45, 0}},
      {paeth, {16, 45, 10, 90, 45, 100}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(6);
    apply_scalar(c.type, row, prior, 6, 3, out.data());
    EXPECT_EQ(out, c.filtered) << "type " << int(c.type);
  }
}

}  // namespace
}  // namespace snowy::png_filter
