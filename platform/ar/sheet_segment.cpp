// The baseline twin (scalar, with SSE2 where the build has it), and the vector twin written once on
// Highway's portable vectors, built for every instruction set Highway targets here: the best the
// processor runs is chosen at run time.

#ifndef SNOWY_AR_SHEET_SEGMENT_SHARED
#define SNOWY_AR_SHEET_SEGMENT_SHARED

#include "platform/ar/sheet_segment.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "platform/core/vector_kernels.h"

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
constexpr uint32_t kPaperBackPixel = 0xFFE4EAECu;  // kPaperBack as a packed pixel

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
inline void draw_pixels(uint8_t* out, int k, int n, const SegmentStart& at,
                        const SheetSampling& sheet) {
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

}  // namespace snowy::ar::detail

#endif  // SNOWY_AR_SHEET_SEGMENT_SHARED

// Scalable vectors (SVE) cannot be struct members as the lanes are held here; processors that
// have them also run NEON, which this file's dispatch then takes.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/ar/sheet_segment.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

#include "platform/render/pixel_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace snowy::ar::detail {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
// A pixel a lane, sixteen at most (a segment is a tile's width, 32 pixels).
using DF = hn::CappedTag<float, 16>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;
using VU = hn::Vec<DU>;

// Lanes with lo <= t <= hi.
HWY_INLINE hn::Mask<DF> within(VF t, VF lo, VF hi) { return hn::And(hn::Ge(t, lo), hn::Le(t, hi)); }

// The sheet points (u, v) of the pixels from k on, in draw_pixels' order of operations, and which
// of them lie on the sheet.
struct Points {
  VF u, v;
  hn::Mask<DF> on;
};
HWY_INLINE Points points(int k, const SegmentStart& at, const SheetSampling& sheet) {
  const DF d;
  const VF zero = hn::Zero(d), one = hn::Set(d, 1.0f), half = hn::Set(d, 0.5f);
  const VF fk = hn::Add(hn::Set(d, static_cast<float>(k)), hn::Iota(d, 0));
  const VF s = hn::Add(hn::Set(d, at.s), hn::Mul(hn::Set(d, at.ds), fk));
  const VF rs = hn::Div(one, s);
  const VF a = hn::Add(hn::Set(d, at.a), hn::Mul(hn::Set(d, at.da), fk));
  const VF b = hn::Add(hn::Set(d, at.b), hn::Mul(hn::Set(d, at.db), fk));
  // Built whole: a default-constructed struct of vectors would be compiled outside this build's
  // target attributes (see background_rect.cpp).
  const VF u = hn::Add(hn::Mul(hn::Mul(a, rs), hn::Set(d, sheet.inv_w)), half);
  const VF v = hn::Add(hn::Mul(hn::Mul(b, rs), hn::Set(d, sheet.inv_h)), half);
  return {u, v, hn::And(hn::Gt(s, zero), hn::And(within(u, zero, one), within(v, zero, one)))};
}

// The integer part of a position (floor: the position is at least -0.5 on the sheet) and the
// weight of the next texel in 256ths, as sample() computes them.
HWY_INLINE void split_position(VF x, VI& i, VU& w) {
  const DF d;
  const VF one = hn::Set(d, 1.0f), half = hn::Set(d, 0.5f);
  i = hn::Sub(hn::ConvertTo(DI(), hn::Add(x, one)), hn::Set(DI(), 1));
  const VF frac = hn::Sub(x, hn::ConvertTo(d, i));
  w = hn::Min(
      hn::BitCast(DU(), hn::ConvertTo(DI(), hn::Add(hn::Mul(frac, hn::Set(d, 256.0f)), half))),
      hn::Set(DU(), 256u));
}

// The first texel of the footprint's pair along one axis and the weight of the second, from the
// integer part i and the weight w of i + 1. At the picture's edges sample() clamps both texels to
// the edge one; the pair then starts one texel in and the weight (0 or 256) takes the edge texel
// alone, which gives the same bytes.
struct Axis {
  VI first;
  VU weight;
};
HWY_INLINE Axis pair_axis(VI i, VU w, int size) {
  const DI di;
  const VI last_start = hn::Set(di, size - 2);
  w = hn::IfThenZeroElse(hn::RebindMask(DU(), hn::Lt(i, hn::Zero(di))), w);
  w = hn::IfThenElse(hn::RebindMask(DU(), hn::Gt(i, last_start)), hn::Set(DU(), 256u), w);
  return {hn::Min(hn::Max(i, hn::Zero(di)), last_start), w};
}

// The texels at the footprints' offsets and the ones after them, as two vectors: the pairs are
// copied one by one (gathers are slow on many processors; two 64-bit gathers of eight pairs on
// AVX-512 made the frame a fifth slower here), then split into first and second.
HWY_INLINE void load_pairs(const uint8_t* row, const int32_t* at, VU& first, VU& second) {
  const DU d;
  constexpr size_t kMax = hn::MaxLanes(DU());
  alignas(64) uint32_t pairs[2 * kMax];
  const size_t n = hn::Lanes(d);
  for (size_t q = 0; q < n; ++q) std::memcpy(pairs + 2 * q, row + 4 * size_t(at[q]), 8);
  const VU lo = hn::Load(d, pairs), hi = hn::Load(d, pairs + n);
  first = hn::ConcatEven(d, hi, lo);
  second = hn::ConcatOdd(d, hi, lo);
}

// The colours of the pixels on the sheet. Lanes off the sheet compute garbage, but their
// footprints are clamped into the picture.
HWY_INLINE VU colours(const Points& p, const SheetSampling& sheet) {
  const DU du;
  if (!sheet.front) return hn::Set(du, kPaperBackPixel);
  const DF d;
  const raster::Sampler& pic = sheet.picture;
  const VF one = hn::Set(d, 1.0f), half = hn::Set(d, 0.5f);
  const VF x = hn::Sub(hn::Mul(p.u, hn::Set(d, sheet.tex_w)), half);
  const VF y = hn::Sub(hn::Mul(hn::Sub(one, p.v), hn::Set(d, sheet.tex_h)), half);
  VI xi, yi;
  VU wx, wy;
  split_position(x, xi, wx);
  split_position(y, yi, wy);
  const Axis ax = pair_axis(xi, wx, pic.width), ay = pair_axis(yi, wy, pic.height);
  alignas(64) int32_t at[hn::MaxLanes(DI())];
  hn::Store(hn::Add(hn::Mul(ay.first, hn::Set(DI(), pic.width)), ax.first), DI(), at);
  VU p00, p10, p01, p11;
  load_pairs(pic.data, at, p00, p10);
  load_pairs(pic.data + size_t(pic.width) * 4, at, p01, p11);
  return hn::Or(
      raster::HWY_NAMESPACE::lanes::blend_rgba8(du, p00, p10, p01, p11, ax.weight, ay.weight),
      hn::Set(du, 0xFF000000u));
}

void DrawSegmentLanes(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet) {
  const DU du;
  const int lanes = static_cast<int>(hn::Lanes(du));
  int k = 0;
  for (; k + lanes <= n; k += lanes) {
    const Points p = points(k, at, sheet);
    if (hn::AllFalse(DF(), p.on)) continue;
    uint32_t* to = reinterpret_cast<uint32_t*>(out + 4 * k);
    hn::StoreU(hn::IfThenElse(hn::RebindMask(du, p.on), colours(p, sheet), hn::LoadU(du, to)), du,
               to);
  }
  if (k == n) return;
  // The last pixels, their lanes masked: masked stores leave the bytes past the segment alone.
  const Points p = points(k, at, sheet);
  const hn::Mask<DU> on =
      hn::And(hn::RebindMask(du, p.on), hn::FirstN(du, static_cast<size_t>(n - k)));
  if (hn::AllFalse(du, on)) return;
  hn::BlendedStore(colours(p, sheet), on, du, reinterpret_cast<uint32_t*>(out + 4 * k));
}
#else
void DrawSegmentLanes(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet) {
  draw_segment_baseline(out, n, at, sheet);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace snowy::ar::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::ar::detail {

HWY_EXPORT(DrawSegmentLanes);

void draw_segment_vector(uint8_t* out, int n, const SegmentStart& at, const SheetSampling& sheet) {
  HWY_DYNAMIC_DISPATCH(DrawSegmentLanes)(out, n, at, sheet);
}

bool vector_segments_fit(const raster::Sampler& picture) {
  return vector_kernels_allowed() && picture.channels == 4 && picture.width >= 2 &&
         picture.height >= 2 && int64_t{picture.width} * picture.height < (int64_t{1} << 29);
}

SegmentDrawer segment_drawer(const raster::Sampler& picture, InstructionSet instructions) {
  return instructions == InstructionSet::best && vector_segments_fit(picture)
             ? draw_segment_vector
             : draw_segment_baseline;
}

}  // namespace snowy::ar::detail
#endif  // HWY_ONCE
