#include "platform/ui/ui_blend_run.h"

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

#if SNOWY_UI_AVX2
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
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
#endif

}  // namespace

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
