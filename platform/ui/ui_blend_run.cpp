#include "platform/ui/ui_blend_run.h"

#include "platform/core/vector_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SNOWY_UI_AVX2 1
#endif

namespace snowy {
namespace {

void blend_scalar(uint8_t* p, size_t n, const BlendRunColour& c) {
  for (size_t i = 0; i < n; ++i, p += 4)
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(c.term[k] + p[k] * c.keep + 0.5f);
}

void blend_mask_scalar(uint8_t* p, const uint8_t* mask, size_t n, Rgba c, float alpha) {
  for (size_t i = 0; i < n; ++i, p += 4)
    if (mask[i]) blend_pixel(p, c, mask[i] / 255.0f * alpha);
}

#if SNOWY_UI_AVX2
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && vector_kernels_allowed();
  }();
  return yes;
}

// Two pixels' channels as eight floats, blended and truncated back to eight integers.
__attribute__((target("avx2"))) inline __m256i blend_two(const uint8_t* p, __m256 term, __m256 keep,
                                                         __m256 half) {
  const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  const __m256 v =
      _mm256_add_ps(_mm256_add_ps(term, _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), keep)), half);
  return _mm256_cvttps_epi32(v);
}

// Eight pixels per step; returns how many it did.
__attribute__((target("avx2"))) size_t blend_avx2(uint8_t* p, size_t n, const BlendRunColour& c) {
  const __m256 term = _mm256_setr_ps(c.term[0], c.term[1], c.term[2], c.term[3], c.term[0],
                                     c.term[1], c.term[2], c.term[3]);
  const __m256 keep = _mm256_set1_ps(c.keep), half = _mm256_set1_ps(0.5f);
  // Packing leaves the pixels in the order 0 2 4 6 | 1 3 5 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t i = 0;
  for (; i + 8 <= n; i += 8, p += 32) {
    const __m256i w01 =
        _mm256_packus_epi32(blend_two(p, term, keep, half), blend_two(p + 8, term, keep, half));
    const __m256i w23 = _mm256_packus_epi32(blend_two(p + 16, term, keep, half),
                                            blend_two(p + 24, term, keep, half));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w01, w23), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), bytes);
  }
  return i;
}

// One channel of eight pixels (its byte at `shift`) mixed as blend_pixel does: clamped, rounded.
__attribute__((target("avx2"))) inline __m256i mix_channel(__m256i pixels, int shift, __m256 source,
                                                           __m256 a, __m256 keep) {
  const __m256i byte = _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF));
  __m256 v = _mm256_add_ps(_mm256_mul_ps(source, a), _mm256_mul_ps(_mm256_cvtepi32_ps(byte), keep));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_slli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f))), shift);
}

__attribute__((target("avx2"))) size_t blend_mask_avx2(uint8_t* p, const uint8_t* mask, size_t n,
                                                       Rgba c, float alpha) {
  const __m256 colour_alpha = _mm256_set1_ps(c.a), opacity = _mm256_set1_ps(alpha);
  const __m256 k255 = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
  const __m256 r = _mm256_set1_ps(c.r), g = _mm256_set1_ps(c.g), b = _mm256_set1_ps(c.b);
  size_t i = 0;
  for (; i + 8 <= n; i += 8, p += 32) {
    const __m256i m =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)));
    if (_mm256_testz_si256(m, m)) continue;
    const __m256 coverage = _mm256_mul_ps(_mm256_div_ps(_mm256_cvtepi32_ps(m), k255), opacity);
    const __m256 a = _mm256_div_ps(_mm256_mul_ps(coverage, colour_alpha), k255);
    const __m256 keep = _mm256_sub_ps(one, a);
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i mixed = _mm256_or_si256(
        _mm256_or_si256(mix_channel(old, 0, r, a, keep), mix_channel(old, 8, g, a, keep)),
        _mm256_or_si256(mix_channel(old, 16, b, a, keep), mix_channel(old, 24, k255, a, keep)));
    // Pixels at no coverage keep their bytes.
    const __m256i covered = _mm256_castps_si256(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(old, mixed, covered));
  }
  return i;
}
#endif

}  // namespace

void blend_mask_run(uint8_t* pixels, const uint8_t* mask, size_t n, Rgba c, float alpha,
                    bool vector) {
  size_t done = 0;
#if SNOWY_UI_AVX2
  if (vector && has_avx2()) done = blend_mask_avx2(pixels, mask, n, c, alpha);
#else
  (void)vector;
#endif
  blend_mask_scalar(pixels + 4 * done, mask + done, n - done, c, alpha);
}

void blend_run(uint8_t* pixels, size_t n, const BlendRunColour& c, bool vector) {
  size_t done = 0;
#if SNOWY_UI_AVX2
  if (vector && has_avx2()) done = blend_avx2(pixels, n, c);
#else
  (void)vector;
#endif
  blend_scalar(pixels + 4 * done, n - done, c);
}

}  // namespace snowy
