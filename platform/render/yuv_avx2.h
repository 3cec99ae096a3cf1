#pragma once
// Full-range luminance/chrominance to RGBA8, eight pixels at once with AVX2 (callers check for it
// at run time): the fixed-point arithmetic of BackgroundYuvShade::to_rgba, lane for lane, so the
// bytes are the same.

#include "platform/render/raster_shaders.h"

#if SNOWY_RASTER_AVX2
#include <immintrin.h>

namespace snowy::raster::detail {

// A 16.16 fixed-point value rounded to a byte, clamped to 0..255.
__attribute__((target("avx2"))) inline __m256i yuv_clamp_channel(__m256i v) {
  v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(32768)), 16);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

__attribute__((target("avx2"))) inline __m256i yuv_times(__m256i a, int k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

// Luminance and both chrominance samples (0..255 in 32-bit lanes) as packed RGBA8 pixels.
__attribute__((target("avx2"), always_inline)) inline __m256i yuv_to_rgba8(__m256i y, __m256i cb,
                                                                           __m256i cr) {
  const __m256i yy = _mm256_slli_epi32(y, 16);
  const __m256i u = _mm256_sub_epi32(cb, _mm256_set1_epi32(128));
  const __m256i v = _mm256_sub_epi32(cr, _mm256_set1_epi32(128));
  const __m256i r = yuv_clamp_channel(_mm256_add_epi32(yy, yuv_times(v, 91881)));
  const __m256i g = yuv_clamp_channel(
      _mm256_sub_epi32(_mm256_sub_epi32(yy, yuv_times(u, 22554)), yuv_times(v, 46802)));
  const __m256i b = yuv_clamp_channel(_mm256_add_epi32(yy, yuv_times(u, 116130)));
  return _mm256_or_si256(
      _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

}  // namespace snowy::raster::detail
#endif
