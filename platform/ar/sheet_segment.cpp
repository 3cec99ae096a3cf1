#include "platform/ar/sheet_segment.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/ar/instruction_set.h"
#if SNOWY_AR_AVX2
#include <immintrin.h>
#endif

namespace snowy::ar::detail {

raster::Sampler rgba_sampler(const Image& picture) {
  raster::Sampler s;
  s.data = picture.pixels.data();
  s.width = picture.width, s.height = picture.height, s.channels = 4;
  s.fwidth = static_cast<float>(picture.width), s.fheight = static_cast<float>(picture.height);
  return s;
}

namespace {

constexpr uint8_t kPaperBack[4] = {236, 234, 228, 255};

// Bilinear sample of an RGBA picture at pixel coordinates (texel centres at i + 0.5), with 8-bit
// weights, as an opaque packed pixel. Coordinates lie within the picture (0 .. size).
inline uint32_t sample(const raster::Sampler& s, float x, float y) {
  x -= 0.5f, y -= 0.5f;
  // x, y >= -0.5, so truncating x + 1 is floor(x) + 1.
  const int xi = static_cast<int>(x + 1.0f) - 1, yi = static_cast<int>(y + 1.0f) - 1;
  const uint32_t wx = static_cast<uint32_t>((x - static_cast<float>(xi)) * 256.0f + 0.5f);
  const uint32_t wy = static_cast<uint32_t>((y - static_cast<float>(yi)) * 256.0f + 0.5f);
  const int wmax = s.width - 1, hmax = s.height - 1;
  const int x0 = std::clamp(xi, 0, wmax), x1 = std::clamp(xi + 1, 0, wmax);
  const int y0 = std::clamp(yi, 0, hmax), y1 = std::clamp(yi + 1, 0, hmax);
  return raster::blend_rgba8(s, x0, x1, y0, y1, std::min(wx, 256u), std::min(wy, 256u)) |
         0xFF000000u;
}

// The pixels k .. n - 1 of the segment, one by one. Positions are computed from the segment's
// start for every k, so a twin that stops early and hands the rest here gives the same bytes.
void draw_pixels(uint8_t* out, int k, int n, const SegmentStart& at, const SheetSampling& sheet) {
  for (uint8_t* p = out + 4 * k; k < n; ++k, p += 4) {
    const float fk = static_cast<float>(k);
    const float s = at.s + at.ds * fk;
    if (s <= 0) continue;  // behind the camera
    const float rs = 1.0f / s;
    const float u = (at.a + at.da * fk) * rs * sheet.inv_w + 0.5f;
    const float v_up = (at.b + at.db * fk) * rs * sheet.inv_h + 0.5f;
    if (!(u >= 0 && u <= 1 && v_up >= 0 && v_up <= 1)) continue;
    if (!sheet.front) {
      std::memcpy(p, kPaperBack, 4);
      continue;
    }
    const uint32_t texel = sample(sheet.picture, u * sheet.tex_w, (1 - v_up) * sheet.tex_h);
    std::memcpy(p, &texel, 4);
  }
}

#if SNOWY_AR_AVX2
#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i splat(int v) { return _mm256_set1_epi32(v); }

// The weights of a blend, (256 - w) and w, each in both 16-bit halves of the 32-bit lane.
AVX2 inline __m256i both_halves(__m256i w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }

// a * (256 - w) + b * w per 16-bit lane, rounded to the nearest 1/256: the lanes hold bytes, so
// the sum stays below 2^16.
AVX2 inline __m256i blend16(__m256i a, __m256i b, __m256i w, __m256i w_rest) {
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, w_rest), _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

// Two of the four channels of eight packed pixels (r, b from shift 0; g, a from shift 8), each
// in a 16-bit lane.
AVX2 inline __m256i channel_pair(__m256i pixels, int shift) {
  return _mm256_and_si256(_mm256_srli_epi32(pixels, shift), splat(0x00FF00FF));
}

struct Weights16 {
  __m256i x, x_rest, y, y_rest;  // w and 256 - w, in both 16-bit halves
};

AVX2 inline __m256i blend_channel_pair(const __m256i (&corners)[4], const Weights16& w, int shift) {
  const __m256i left =
      blend16(channel_pair(corners[0], shift), channel_pair(corners[2], shift), w.y, w.y_rest);
  const __m256i right =
      blend16(channel_pair(corners[1], shift), channel_pair(corners[3], shift), w.y, w.y_rest);
  return blend16(left, right, w.x, w.x_rest);
}

// blend_rgba8 for eight pixels (corners top left, top right, bottom left, bottom right), two
// channels at a time: the columns blended first and rounded, then the row, lane for lane.
AVX2 inline __m256i blend_texels(const __m256i (&corners)[4], __m256i wx, __m256i wy) {
  const __m256i k256 = splat(256);
  const Weights16 w{both_halves(wx), both_halves(_mm256_sub_epi32(k256, wx)), both_halves(wy),
                    both_halves(_mm256_sub_epi32(k256, wy))};
  return _mm256_or_si256(blend_channel_pair(corners, w, 0),
                         _mm256_slli_epi32(blend_channel_pair(corners, w, 8), 8));
}

// Two texel pairs of a row, at texel offsets i and j, in the two 64-bit halves.
AVX2 inline __m128i two_pairs(const uint8_t* row, int32_t i, int32_t j) {
  const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * size_t(i)));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(row + 4 * size_t(j))));
}

// The left and right texels of eight footprints' pairs on a row, in pixel order. The pairs are
// loaded one by one (gathers are slow on many processors) into words 0, 1, 4, 5 and 2, 3, 6, 7,
// so that the dword shuffles, which work within 128-bit halves, leave them in order.
AVX2 inline void load_pairs(const uint8_t* row, const int32_t (&at)[8], __m256i& left,
                            __m256i& right) {
  const __m256 a = _mm256_castsi256_ps(
      _mm256_setr_m128i(two_pairs(row, at[0], at[1]), two_pairs(row, at[4], at[5])));
  const __m256 b = _mm256_castsi256_ps(
      _mm256_setr_m128i(two_pairs(row, at[2], at[3]), two_pairs(row, at[6], at[7])));
  left = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The four texels of eight footprints (2 x 2 texels from the offsets of their top left ones),
// top left, top right, bottom left, bottom right.
AVX2 inline void load_footprints(const raster::Sampler& pic, __m256i offsets,
                                 __m256i (&corners)[4]) {
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
  load_pairs(pic.data, at, corners[0], corners[1]);
  load_pairs(pic.data + size_t(pic.width) * 4, at, corners[2], corners[3]);
}

// The first texel of the footprint's pair along one axis and the weight of the second, from
// the integer part i (floor of the position less half a texel) and the weight w of i + 1. At
// the picture's edges sample() clamps both texels to the edge one; the pair then starts one
// texel in and the weight (0 or 256) takes the edge texel alone, which gives the same bytes.
struct Axis {
  __m256i first, weight;
};
AVX2 inline Axis pair_axis(__m256i i, __m256i w, int size) {
  const __m256i last_start = splat(size - 2);
  const __m256i before = _mm256_cmpgt_epi32(_mm256_setzero_si256(), i);
  const __m256i after = _mm256_cmpgt_epi32(i, last_start);
  w = _mm256_andnot_si256(before, w);
  w = _mm256_blendv_epi8(w, splat(256), after);
  return {_mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last_start), w};
}

// The integer part of a position (floor, the position being at least -0.5 on the sheet) and the
// weight of the next texel in 256ths, as sample() computes them.
AVX2 inline void split_position(__m256 x, __m256i& i, __m256i& w) {
  const __m256 one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f);
  i = _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_add_ps(x, one)), splat(1));
  const __m256 frac = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
  w = _mm256_min_epu32(
      _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(frac, _mm256_set1_ps(256.0f)), half)),
      splat(256));
}
#endif

}  // namespace

void draw_segment_baseline(uint8_t* out, int n, const SegmentStart& at,
                           const SheetSampling& sheet) {
  int k = 0;
#if defined(__SSE2__)
  // Four pixels at a time: the same single-precision arithmetic as draw_pixels, then the
  // texels of the pixels on the sheet one by one.
  const raster::Sampler& pic = sheet.picture;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), half = _mm_set1_ps(0.5f);
  const __m128 steps = _mm_set_ps(3, 2, 1, 0);
  const __m128 x_max = _mm_set1_ps(static_cast<float>(pic.width - 1));
  const __m128 y_max = _mm_set1_ps(static_cast<float>(pic.height - 1));
  for (; k + 4 <= n; k += 4) {
    uint8_t* p = out + 4 * k;
    const __m128 fk = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), steps);
    const __m128 s = _mm_add_ps(_mm_set1_ps(at.s), _mm_mul_ps(_mm_set1_ps(at.ds), fk));
    const __m128 rs = _mm_div_ps(one, s);
    const __m128 a = _mm_add_ps(_mm_set1_ps(at.a), _mm_mul_ps(_mm_set1_ps(at.da), fk));
    const __m128 b = _mm_add_ps(_mm_set1_ps(at.b), _mm_mul_ps(_mm_set1_ps(at.db), fk));
    const __m128 u = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(a, rs), _mm_set1_ps(sheet.inv_w)), half);
    const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(b, rs), _mm_set1_ps(sheet.inv_h)), half);
    const __m128 on = _mm_and_ps(
        _mm_and_ps(_mm_cmpgt_ps(s, zero), _mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmple_ps(u, one))),
        _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmple_ps(v, one)));
    const int mask = _mm_movemask_ps(on);
    if (!mask) continue;
    if (!sheet.front) {
      for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) std::memcpy(p + 4 * i, kPaperBack, 4);
      continue;
    }
    const __m128 x = _mm_sub_ps(_mm_mul_ps(u, _mm_set1_ps(sheet.tex_w)), half);
    const __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(one, v), _mm_set1_ps(sheet.tex_h)), half);
    const __m128i xi = _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(x, one)), _mm_set1_epi32(1));
    const __m128i yi = _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(y, one)), _mm_set1_epi32(1));
    const __m128 fx = _mm_cvtepi32_ps(xi), fy = _mm_cvtepi32_ps(yi);
    const __m128 k256 = _mm_set1_ps(256.0f);
    alignas(16) int32_t wx[4], wy[4], x0[4], x1[4], y0[4], y1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(wx),
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, fx), k256), half)));
    _mm_store_si128(reinterpret_cast<__m128i*>(wy),
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, fy), k256), half)));
    auto clamp_index = [&](__m128 f, __m128 top) {
      return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(f, zero), top));
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), clamp_index(fx, x_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), clamp_index(_mm_add_ps(fx, one), x_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), clamp_index(fy, y_max));
    _mm_store_si128(reinterpret_cast<__m128i*>(y1), clamp_index(_mm_add_ps(fy, one), y_max));
    for (int i = 0; i < 4; ++i) {
      if (!(mask & (1 << i))) continue;
      const uint32_t texel =
          raster::blend_rgba8(pic, x0[i], x1[i], y0[i], y1[i], std::min<uint32_t>(wx[i], 256u),
                              std::min<uint32_t>(wy[i], 256u)) |
          0xFF000000u;
      std::memcpy(p + 4 * i, &texel, 4);
    }
  }
#endif
  draw_pixels(out, k, n, at, sheet);
}

#if SNOWY_AR_AVX2
// Lanes with lo <= t <= hi.
AVX2 inline __m256 within(__m256 t, __m256 lo, __m256 hi) {
  return _mm256_and_ps(_mm256_cmp_ps(t, lo, _CMP_GE_OQ), _mm256_cmp_ps(t, hi, _CMP_LE_OQ));
}

// The sheet points (u, v) of pixels k .. k + 7 of a segment, in draw_pixels' order of
// operations, and which of them lie on the sheet.
struct Points8 {
  __m256 u, v, on;
};
AVX2 inline Points8 points8(int k, const SegmentStart& at, const SheetSampling& sheet) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f);
  const __m256 fk =
      _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256 s = _mm256_add_ps(_mm256_set1_ps(at.s), _mm256_mul_ps(_mm256_set1_ps(at.ds), fk));
  const __m256 rs = _mm256_div_ps(one, s);
  const __m256 a = _mm256_add_ps(_mm256_set1_ps(at.a), _mm256_mul_ps(_mm256_set1_ps(at.da), fk));
  const __m256 b = _mm256_add_ps(_mm256_set1_ps(at.b), _mm256_mul_ps(_mm256_set1_ps(at.db), fk));
  Points8 p;
  p.u = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(a, rs), _mm256_set1_ps(sheet.inv_w)), half);
  p.v = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(b, rs), _mm256_set1_ps(sheet.inv_h)), half);
  p.on = _mm256_and_ps(_mm256_cmp_ps(s, zero, _CMP_GT_OQ),
                       _mm256_and_ps(within(p.u, zero, one), within(p.v, zero, one)));
  return p;
}

// The colours of eight pixels on the sheet. Lanes off the sheet compute garbage, but their
// footprints are clamped into the picture.
AVX2 inline __m256i colours8(const Points8& p, const SheetSampling& sheet) {
  if (!sheet.front) return _mm256_set1_epi32(static_cast<int>(0xFFE4EAECu));  // kPaperBack
  const raster::Sampler& pic = sheet.picture;
  const __m256 one = _mm256_set1_ps(1), half = _mm256_set1_ps(0.5f);
  const __m256 x = _mm256_sub_ps(_mm256_mul_ps(p.u, _mm256_set1_ps(sheet.tex_w)), half);
  const __m256 y =
      _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(one, p.v), _mm256_set1_ps(sheet.tex_h)), half);
  __m256i xi, wx, yi, wy;
  split_position(x, xi, wx);
  split_position(y, yi, wy);
  const Axis ax = pair_axis(xi, wx, pic.width), ay = pair_axis(yi, wy, pic.height);
  const __m256i offsets =
      _mm256_add_epi32(_mm256_mullo_epi32(ay.first, splat(pic.width)), ax.first);
  __m256i corners[4];
  load_footprints(pic, offsets, corners);
  return _mm256_or_si256(blend_texels(corners, ax.weight, ay.weight),
                         splat(static_cast<int>(0xFF000000u)));
}

AVX2 void draw_segment_avx2(uint8_t* out, int n, const SegmentStart& at,
                            const SheetSampling& sheet) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const Points8 p = points8(k, at, sheet);
    if (_mm256_testz_ps(p.on, p.on)) continue;
    __m256i* to = reinterpret_cast<__m256i*>(out + 4 * k);
    _mm256_storeu_si256(to, _mm256_blendv_epi8(_mm256_loadu_si256(to), colours8(p, sheet),
                                               _mm256_castps_si256(p.on)));
  }
  if (k == n) return;
  // The last pixels, their lanes masked: masked stores leave the bytes past the segment alone.
  Points8 p = points8(k, at, sheet);
  const __m256i in_segment =
      _mm256_cmpgt_epi32(splat(n - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i on = _mm256_and_si256(_mm256_castps_si256(p.on), in_segment);
  if (_mm256_testz_si256(on, on)) return;
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out + 4 * k), on, colours8(p, sheet));
}

bool avx2_segments_fit(const raster::Sampler& picture) {
  return has_avx2() && picture.channels == 4 && picture.width >= 2 && picture.height >= 2 &&
         int64_t{picture.width} * picture.height < (int64_t{1} << 29);
}
#else
void draw_segment_avx2(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet) {
  draw_segment_baseline(out, n, at, sheet);
}
bool avx2_segments_fit(const raster::Sampler&) { return false; }
#endif

SegmentDrawer segment_drawer(const raster::Sampler& picture, InstructionSet instructions) {
  return instructions == InstructionSet::best && avx2_segments_fit(picture) ? draw_segment_avx2
                                                                            : draw_segment_baseline;
}

}  // namespace snowy::ar::detail
