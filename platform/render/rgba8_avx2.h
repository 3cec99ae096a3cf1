#pragma once
// The bilinear blend of RGBA8 texels, eight pixels at once with AVX2 (callers check for it at run
// time): the arithmetic of blend_rgba8, lane for lane, so the bytes are the same.

#include "platform/render/raster_shaders.h"

#if SNOWY_RASTER_AVX2
#include <immintrin.h>

#define SNOWY_AVX2 __attribute__((target("avx2")))

namespace snowy::raster::detail {

// w in both 16-bit halves of each lane.
SNOWY_AVX2 inline __m256i both_halves(__m256i w) {
  return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// first * (256 - w) + second * w per 16-bit lane, rounded to 1/256 (as blend_rgba8's lanes).
SNOWY_AVX2 inline __m256i mix16(__m256i first, __m256i second, __m256i w2, __m256i rest2) {
  const __m256i sum =
      _mm256_add_epi16(_mm256_mullo_epi16(first, rest2), _mm256_mullo_epi16(second, w2));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// Red and blue (even bytes) or green and alpha (odd bytes) of packed pixels in 16-bit lanes.
SNOWY_AVX2 inline __m256i even_bytes(__m256i p) {
  return _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF));
}
SNOWY_AVX2 inline __m256i odd_bytes(__m256i p) {
  return _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0x00FF00FF));
}

// blend_rgba8 of eight footprints (texels at x0, x1 of the top row, then of the bottom row;
// weights of the second column and row, 0..256): red and blue, then green and alpha, two to a
// 32-bit lane.
SNOWY_AVX2 inline __m256i blend8(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256i wx,
                                 __m256i wy) {
  const __m256i w256 = _mm256_set1_epi32(256);
  const __m256i wx2 = both_halves(wx), rx2 = both_halves(_mm256_sub_epi32(w256, wx));
  const __m256i wy2 = both_halves(wy), ry2 = both_halves(_mm256_sub_epi32(w256, wy));
  const __m256i rb = mix16(mix16(even_bytes(p00), even_bytes(p01), wy2, ry2),
                           mix16(even_bytes(p10), even_bytes(p11), wy2, ry2), wx2, rx2);
  const __m256i ga = mix16(mix16(odd_bytes(p00), odd_bytes(p01), wy2, ry2),
                           mix16(odd_bytes(p10), odd_bytes(p11), wy2, ry2), wx2, rx2);
  return _mm256_or_si256(rb, _mm256_slli_epi32(ga, 8));
}

}  // namespace snowy::raster::detail
#endif
