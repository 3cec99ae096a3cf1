#include "platform/render/raster_shaders.h"

#if SNOWY_RASTER_AVX2
#include <immintrin.h>

namespace snowy::raster::detail {

// Positions go to 16.16 in 32-bit lanes, computed exactly from the 64-bit ones; integer parts
// and rounded weights equal those of weight_of.
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

namespace {

__attribute__((target("avx2"))) inline __m256i weights_of(__m256i t) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(128)), 8);
}

// Two luminance bytes as a pair for pair_blend: l0 | l1 << 16.
__attribute__((target("avx2"))) inline __m256i luma_pair(__m256i g) {
  return _mm256_or_si256(_mm256_and_si256(g, _mm256_set1_epi32(0xFF)),
                         _mm256_slli_epi32(_mm256_and_si256(g, _mm256_set1_epi32(0xFF00)), 8));
}

__attribute__((target("avx2"))) inline __m256i times(__m256i a, int k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

// (first * (256 - w) + second * w) for byte pairs in the low and high 16 bits of each lane.
__attribute__((target("avx2"))) inline __m256i pair_blend(__m256i pairs, __m256i w) {
  const __m256i weights =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), w), _mm256_slli_epi32(w, 16));
  return _mm256_madd_epi16(pairs, weights);
}

// Rows blended unrounded, then the columns rounded once, as BackgroundYuvShade::Runs.
__attribute__((target("avx2"))) inline __m256i column_blend(__m256i top, __m256i bottom,
                                                            __m256i w) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), w)),
                       _mm256_mullo_epi32(bottom, w));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) inline __m256i clamp_channel(__m256i v) {
  v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(32768)), 16);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

inline __attribute__((target("avx2"))) __m256i load_batch(const uint32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

__attribute__((target("avx2"))) void shade_yuv_batch_avx2(YuvBatch& batch) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi32(128);
  const __m256i luma = load_batch(batch.luma);
  const __m256i c0 = load_batch(batch.chroma_top), c1 = load_batch(batch.chroma_bottom);
  const __m256i lw = load_batch(batch.luma_weights), cw = load_batch(batch.chroma_weights);
  const __m256i l0 = luma_pair(_mm256_and_si256(luma, low));
  const __m256i l1 = luma_pair(_mm256_srli_epi32(luma, 16));
  const __m256i wlx = _mm256_and_si256(lw, low), wly = _mm256_srli_epi32(lw, 16);
  const __m256i wcx = _mm256_and_si256(cw, low), wcy = _mm256_srli_epi32(cw, 16);
  const __m256i y = column_blend(pair_blend(l0, wlx), pair_blend(l1, wlx), wly);
  const __m256i cb = column_blend(pair_blend(_mm256_and_si256(c0, bytes), wcx),
                                  pair_blend(_mm256_and_si256(c1, bytes), wcx), wcy);
  const __m256i cr =
      column_blend(pair_blend(_mm256_and_si256(_mm256_srli_epi32(c0, 8), bytes), wcx),
                   pair_blend(_mm256_and_si256(_mm256_srli_epi32(c1, 8), bytes), wcx), wcy);
  const __m256i yy = _mm256_slli_epi32(y, 16);
  const __m256i u = _mm256_sub_epi32(cb, half), v = _mm256_sub_epi32(cr, half);
  const __m256i r = clamp_channel(_mm256_add_epi32(yy, times(v, 91881)));
  const __m256i g =
      clamp_channel(_mm256_sub_epi32(_mm256_sub_epi32(yy, times(u, 22554)), times(v, 46802)));
  const __m256i b = clamp_channel(_mm256_add_epi32(yy, times(u, 116130)));
  const __m256i rgba = _mm256_or_si256(
      _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  alignas(32) uint32_t pixels[YuvBatch::kSize];
  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), rgba);
  for (int k = 0; k < batch.count; ++k) std::memcpy(batch.out[k], &pixels[k], 4);
  batch.count = 0;
}

}  // namespace snowy::raster::detail
#endif
