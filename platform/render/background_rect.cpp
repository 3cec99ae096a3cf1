#include "platform/render/background_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/vector_kernels.h"
#include "platform/render/background_kernels.h"
#include "platform/render/background_scalar.h"
#include "platform/render/raster_shaders.h"

// The kernels are written once, on Highway's portable vectors, and built for every instruction
// set Highway targets here; the best the processor runs is chosen at run time. Each lane holds one
// pixel and computes what the scalar twin computes for it, so the bytes are the scalar ones.
// Scalable vectors (SVE) cannot be held in arrays and structs as this code holds them; processors
// that have them also run NEON, which this file's dispatch then takes.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/render/background_rect.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

#include "platform/render/pixel_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace detail;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128 && !HWY_HAVE_SCALABLE
#define SNOWY_BACKGROUND_KERNELS 1
// The kernel's unit is a group of eight pixels (one 16-byte load per footprint row covers it), a
// pixel a lane: one vector of eight lanes on 256-bit builds (AVX2, AVX-512), two halves of four
// on 128-bit ones (SSE4, SSSE3, NEON, wasm SIMD128).
using D32 = hn::CappedTag<uint32_t, 8>;
using D8 = hn::Repartition<uint8_t, D32>;
using V32 = hn::Vec<D32>;
using DI32 = hn::RebindToSigned<D32>;
using DI16 = hn::Repartition<int16_t, D32>;
constexpr size_t kLanes = hn::MaxLanes(D32());
constexpr size_t kHalves = 8 / kLanes;
static_assert(kLanes * kHalves == 8, "eight pixels in one or two vectors");

// Structs of vectors get their constructors here, within this build's target attributes: the
// implicit ones are compiled without them, and GCC will not inline Highway's vector constructors
// (NEON's, for one) into them.
#define SNOWY_VECTOR_STRUCT(Name) \
  HWY_INLINE HWY_ATTR Name() {}

// The eight pixels of a group, in pixel order.
struct Eight {
  SNOWY_VECTOR_STRUCT(Eight)
  V32 half[kHalves];
};

struct YuvLanes {
  SNOWY_VECTOR_STRUCT(YuvLanes)
  hn::Vec<D8> luma_pick[kHalves], cb_pick[kHalves], cr_pick[kHalves];
  hn::Vec<DI16> luma_weights[kHalves], chroma_weights[kHalves];  // of each pixel's two texels
  int luma_base, chroma_base;
};

HWY_INLINE YuvLanes lanes_of(const YuvKernel::Along& a) {
  const D8 d8;
  const DI16 d16;
  YuvLanes l;
  for (size_t h = 0; h < kHalves; ++h) {
    const size_t bytes = h * hn::Lanes(d8);
    l.luma_pick[h] = hn::Load(d8, a.luma_pick + bytes);
    l.cb_pick[h] = hn::Load(d8, a.cb_pick + bytes);
    l.cr_pick[h] = hn::Load(d8, a.cr_pick + bytes);
    l.luma_weights[h] = hn::BitCast(d16, hn::Load(D32(), a.luma_weights + h * kLanes));
    l.chroma_weights[h] = hn::BitCast(d16, hn::Load(D32(), a.chroma_weights + h * kLanes));
  }
  l.luma_base = a.luma_base, l.chroma_base = a.chroma_base;
  return l;
}

// The two texels a pick places in each lane's 16-bit halves, weighted and summed (the scalar
// twin's row before rounding): one multiply-add of 16-bit pairs.
HWY_INLINE V32 weighted_pair(hn::Vec<D8> row, hn::Vec<D8> pick, hn::Vec<DI16> weights) {
  const DI32 d;
  const hn::Vec<DI16> pair = hn::BitCast(DI16(), lanes::lookup_bytes_or0(row, pick));
  hn::Vec<DI32> odd = hn::Zero(d);
  const hn::Vec<DI32> even = hn::ReorderWidenMulAccumulate(d, pair, weights, hn::Zero(d), odd);
  return hn::BitCast(D32(), hn::RearrangeToOddPlusEven(even, odd));
}

// Rows blended first without rounding, then the columns rounded once (as blend_luma).
HWY_INLINE V32 blend(hn::Vec<D8> top_row, hn::Vec<D8> bottom_row, hn::Vec<D8> pick,
                     hn::Vec<DI16> weights, uint32_t row_weight) {
  const D32 d;
  const V32 top = weighted_pair(top_row, pick, weights);
  const V32 bottom = weighted_pair(bottom_row, pick, weights);
  const V32 sum =
      hn::Add(hn::Mul(top, hn::Set(d, 256 - row_weight)), hn::Mul(bottom, hn::Set(d, row_weight)));
  return hn::ShiftRight<16>(hn::Add(sum, hn::Set(d, 32768u)));
}

// A 16.16 fixed-point value rounded to a byte, clamped to 0..255 (BackgroundYuvShade::clamp_byte).
HWY_INLINE V32 clamp_channel(hn::Vec<DI32> v) {
  const DI32 di;
  v = hn::ShiftRight<16>(hn::Add(v, hn::Set(di, 32768)));
  return hn::BitCast(D32(), hn::Min(hn::Max(v, hn::Zero(di)), hn::Set(di, 255)));
}

// BackgroundYuvShade::to_rgba, a lane per pixel.
HWY_INLINE V32 to_rgba(V32 y, V32 cb, V32 cr) {
  const DI32 di;
  const auto yy = hn::ShiftLeft<16>(hn::BitCast(di, y));
  const auto u = hn::Sub(hn::BitCast(di, cb), hn::Set(di, 128));
  const auto v = hn::Sub(hn::BitCast(di, cr), hn::Set(di, 128));
  const V32 r = clamp_channel(hn::Add(yy, hn::Mul(v, hn::Set(di, 91881))));
  const V32 g = clamp_channel(
      hn::Sub(hn::Sub(yy, hn::Mul(u, hn::Set(di, 22554))), hn::Mul(v, hn::Set(di, 46802))));
  const V32 b = clamp_channel(hn::Add(yy, hn::Mul(u, hn::Set(di, 116130))));
  return hn::Or(hn::Or(r, hn::ShiftLeft<8>(g)),
                hn::Or(hn::ShiftLeft<16>(b), hn::Set(D32(), 0xFF000000u)));
}

// The planes' kernel: the eight pixels of a group on the target row or column `across`. Each
// footprint row is one 16-byte load (in both 128-bit halves of a wider vector), which every half's
// picks read.
struct YuvVector {
  using Along = YuvKernel::Along;
  using Across = YuvKernel::Across;
  using Lanes = YuvLanes;
  const YuvKernel& k;

  static bool usable(const Along& a) { return a.ok; }
  static Lanes lanes(const Along& a) { return lanes_of(a); }

  HWY_INLINE Eight eight(const Lanes& a, const Across& across) const {
    const D8 d8;
    const size_t luma_stride = static_cast<size_t>(k.luma.width);
    const size_t chroma_stride = static_cast<size_t>(k.chroma.width) * 2;
    const uint8_t* lp = k.luma.data + across.luma_offset + a.luma_base;
    const uint8_t* cp = k.chroma.data + across.chroma_offset + a.chroma_base;
    const auto lt = hn::LoadDup128(d8, lp), lb = hn::LoadDup128(d8, lp + luma_stride);
    const auto ct = hn::LoadDup128(d8, cp), cb = hn::LoadDup128(d8, cp + chroma_stride);
    Eight out;
    for (size_t h = 0; h < kHalves; ++h) {
      const V32 y = blend(lt, lb, a.luma_pick[h], a.luma_weights[h], across.luma_weight);
      const V32 u = blend(ct, cb, a.cb_pick[h], a.chroma_weights[h], across.chroma_weight);
      const V32 v = blend(ct, cb, a.cr_pick[h], a.chroma_weights[h], across.chroma_weight);
      out.half[h] = to_rgba(y, u, v);
    }
    return out;
  }
};

// A permutation of the lanes of a V32: Highway's indices, or on wasm SIMD128 each lane's four
// byte indices for lookup_bytes_or0 (Highway's own lane lookups there go through memory).
#if HWY_TARGET == HWY_WASM
using Indices = hn::Vec<D8>;
HWY_INLINE Indices indices_of(const int32_t* lanes) {
  const D32 d;
  const V32 lane = hn::BitCast(d, hn::Load(DI32(), lanes));
  return hn::BitCast(D8(),
                     hn::Add(hn::Mul(lane, hn::Set(d, 0x04040404u)), hn::Set(d, 0x03020100u)));
}
HWY_INLINE V32 pick_lanes(V32 v, Indices i) {
  return hn::BitCast(D32(), lanes::lookup_bytes_or0(hn::BitCast(D8(), v), i));
}
#else
using Indices = decltype(hn::SetTableIndices(D32(), static_cast<const int32_t*>(nullptr)));
HWY_INLINE Indices indices_of(const int32_t* lanes) { return hn::SetTableIndices(D32(), lanes); }
HWY_INLINE V32 pick_lanes(V32 v, Indices i) { return hn::TableLookupLanes(v, i); }
#endif

// The RGBA kernel: every pixel's first texel picked by a lane permutation from the texels at its
// part's base on each footprint row, its second from those one texel on. Parts: the whole group
// on vectors of eight, each half on vectors of four.
struct RgbaVector {
  using Along = RgbaKernel::Along;
  using Across = RgbaKernel::Across;
  struct Lanes {
    SNOWY_VECTOR_STRUCT(Lanes)
    Indices pick[kHalves];
    V32 weights[kHalves];
    int base[kHalves];
  };
  const RgbaKernel& k;

  static bool usable(const Along& a) { return kHalves == 1 ? a.ok : a.halves_ok; }

  static Lanes lanes(const Along& a) {
    Lanes l;
    for (size_t h = 0; h < kHalves; ++h) {
      const int32_t* pick = kHalves == 1 ? a.pick : a.half_pick + h * kLanes;
      l.pick[h] = indices_of(pick);
      l.weights[h] = hn::Load(D32(), a.weights + h * kLanes);
      l.base[h] = kHalves == 1 ? a.base : a.half_base[h];
    }
    return l;
  }

  HWY_INLINE Eight eight(const Lanes& a, const Across& across) const {
    const D32 d;
    const uint32_t* row = reinterpret_cast<const uint32_t*>(k.texture.data + across.offset);
    const size_t below = static_cast<size_t>(k.texture.width);
    const V32 wy = hn::Set(d, across.weight);
    Eight out;
    for (size_t h = 0; h < kHalves; ++h) {
      const uint32_t* top = row + a.base[h];
      const V32 p00 = pick_lanes(hn::LoadU(d, top), a.pick[h]);
      const V32 p10 = pick_lanes(hn::LoadU(d, top + 1), a.pick[h]);
      const V32 p01 = pick_lanes(hn::LoadU(d, top + below), a.pick[h]);
      const V32 p11 = pick_lanes(hn::LoadU(d, top + below + 1), a.pick[h]);
      out.half[h] = lanes::blend_rgba8(d, p00, p10, p01, p11, a.weights[h], wy);
    }
    return out;
  }
};

// 32-bit lanes interleaved two by two: (a0 a1 b0 b1 ...) of vectors holding pairs.
HWY_INLINE V32 lower_pairs(V32 a, V32 b) {
  const hn::Repartition<uint64_t, D32> d64;
  return hn::BitCast(D32(), hn::InterleaveLower(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
}
HWY_INLINE V32 upper_pairs(V32 a, V32 b) {
  const hn::Repartition<uint64_t, D32> d64;
  return hn::BitCast(D32(), hn::InterleaveUpper(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
}

// Four vectors of four lanes (c[k] lane m: row m of column k) as four rows.
HWY_INLINE void transpose4(V32* c) {
  const D32 d;
  const V32 t0 = hn::InterleaveLower(d, c[0], c[1]), t1 = hn::InterleaveUpper(d, c[0], c[1]);
  const V32 t2 = hn::InterleaveLower(d, c[2], c[3]), t3 = hn::InterleaveUpper(d, c[2], c[3]);
  c[0] = lower_pairs(t0, t2), c[1] = upper_pairs(t0, t2);
  c[2] = lower_pairs(t1, t3), c[3] = upper_pairs(t1, t3);
}

// Eight vectors of eight lanes (c[k] lane m: row m of column k) as eight rows; within each 128-bit
// half a 4 x 4 transpose, then the halves exchanged.
HWY_INLINE void transpose8(V32* c) {
  const D32 d;
  V32 t[8], q[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = hn::InterleaveLower(d, c[k], c[k + 1]);
    t[k + 1] = hn::InterleaveUpper(d, c[k], c[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    q[k] = lower_pairs(t[k], t[k + 2]);
    q[k + 1] = upper_pairs(t[k], t[k + 2]);
    q[k + 2] = lower_pairs(t[k + 1], t[k + 3]);
    q[k + 3] = upper_pairs(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    c[k] = hn::ConcatLowerLower(d, q[k + 4], q[k]);
    c[k + 4] = hn::ConcatUpperUpper(d, q[k + 4], q[k]);
  }
}

// Eight columns of eight pixels (column k's pixels top down) stored as a block of eight rows.
HWY_INLINE void store_block(const Eight (&columns)[8], uint32_t* block, size_t stride) {
  const D32 d;
  if constexpr (kHalves == 1) {
    V32 c[8];
    for (int k = 0; k < 8; ++k) c[k] = columns[k].half[0];
    transpose8(c);
    for (int k = 0; k < 8; ++k) hn::StoreU(c[k], d, block + k * stride);
  } else {
    // Four 4 x 4 blocks: rows 4h .. 4h + 3 of columns 4q .. 4q + 3.
    for (size_t h = 0; h < kHalves; ++h)
      for (int q = 0; q < 2; ++q) {
        V32 c[4];
        for (int k = 0; k < 4; ++k) c[k] = columns[4 * q + k].half[h];
        transpose4(c);
        for (size_t k = 0; k < 4; ++k) hn::StoreU(c[k], d, block + (4 * h + k) * stride + 4 * q);
      }
  }
}

HWY_INLINE void store_row(const Eight& pixels, uint32_t* row) {
  for (size_t h = 0; h < kHalves; ++h) hn::StoreU(pixels.half[h], D32(), row + h * kLanes);
}

// The picture's columns change along target rows (an upright display): rows of eight-pixel
// groups, the rest by runs.
template <class Runs, class Kernel>
void fill_upright(Runs& runs, const Target& t, const Kernel& kernel,
                  const typename Kernel::Along* groups, size_t group_count,
                  const typename Kernel::Across* rows) {
  const int whole = static_cast<int>(group_count) * 8;
  for (int j = t.first_row(); j < t.end_row(); ++j) {
    if (!rows[j].inside) {
      detail::fill_by_runs(runs, t, 0, t.width, j, j + 1);
      continue;
    }
    uint32_t* row = reinterpret_cast<uint32_t*>(t.color + static_cast<size_t>(j) * t.width * 4);
    for (int g = 0; g * 8 < whole; ++g) {
      if (!Kernel::usable(groups[g])) {
        detail::fill_by_runs(runs, t, 8 * g, 8 * g + 8, j, j + 1);
        continue;
      }
      store_row(kernel.eight(Kernel::lanes(groups[g]), rows[j]), row + 8 * g);
    }
    detail::fill_by_runs(runs, t, whole, t.width, j, j + 1);
  }
}

// The picture's columns change down target columns (a display turned a quarter): blocks of
// eight by eight pixels computed column by column and transposed, the rest by runs.
template <class Runs, class Kernel>
void fill_turned(Runs& runs, const Target& t, const Kernel& kernel,
                 const typename Kernel::Along* groups, size_t group_count,
                 const typename Kernel::Across* columns) {
  const int whole_rows = static_cast<int>(group_count) * 8;
  const int whole_columns = t.width / 8 * 8;
  const size_t stride = static_cast<size_t>(t.width);
  const int band_begin = t.first_row(), band_end = t.end_row();
  for (int g = band_begin / 8; g * 8 < std::min(whole_rows, band_end); ++g) {
    const int j = 8 * g;
    if (!Kernel::usable(groups[g]) || j < band_begin || j + 8 > band_end) {
      detail::fill_by_runs(runs, t, 0, t.width, std::max(j, band_begin), std::min(j + 8, band_end));
      continue;
    }
    const typename Kernel::Lanes lanes = Kernel::lanes(groups[g]);
    uint32_t* block = reinterpret_cast<uint32_t*>(t.color) + static_cast<size_t>(j) * stride;
    for (int i = 0; i < whole_columns; i += 8, block += 8) {
      bool inside = true;
      for (int k = 0; k < 8; ++k) inside &= columns[i + k].inside;
      if (!inside) {
        detail::fill_by_runs(runs, t, i, i + 8, j, j + 8);
        continue;
      }
      Eight c[8];
      for (int k = 0; k < 8; ++k) c[k] = kernel.eight(lanes, columns[i + k]);
      store_block(c, block, stride);
    }
    detail::fill_by_runs(runs, t, whole_columns, t.width, j, j + 8);
  }
  detail::fill_by_runs(runs, t, 0, t.width, std::max(whole_rows, band_begin), band_end);
}

#undef SNOWY_VECTOR_STRUCT
#endif

// The whole target (its band) eight by eight where the kernel can, the rest by runs; false, with
// nothing drawn, on builds without the kernels (no vectors, or emulated ones).
template <class Runs, class Vector, class Kernel>
bool fill_separable(Runs& runs, const Target& t, const Kernel& kernel,
                    const typename Kernel::Along* groups, size_t group_count,
                    const typename Kernel::Across* across, bool upright) {
#if SNOWY_BACKGROUND_KERNELS
  const Vector vector{kernel};
  if (upright)
    fill_upright(runs, t, vector, groups, group_count, across);
  else
    fill_turned(runs, t, vector, groups, group_count, across);
  return true;
#else
  (void)runs, (void)t, (void)kernel, (void)groups, (void)group_count, (void)across, (void)upright;
  return false;
#endif
}

bool BuiltWithKernels() {
#if SNOWY_BACKGROUND_KERNELS
  return true;
#else
  return false;
#endif
}

#if !SNOWY_BACKGROUND_KERNELS
struct YuvVector {};
struct RgbaVector {};
#endif
#undef SNOWY_BACKGROUND_KERNELS

bool FillSeparableYuv(BackgroundYuvShade::Runs& runs, const Target& t, const YuvKernel& kernel,
                      const YuvKernel::Along* groups, size_t group_count,
                      const YuvKernel::Across* across, bool upright) {
  return fill_separable<BackgroundYuvShade::Runs, YuvVector>(runs, t, kernel, groups, group_count,
                                                             across, upright);
}

bool FillSeparableRgba(BackgroundRgbaShade::Runs& runs, const Target& t, const RgbaKernel& kernel,
                       const RgbaKernel::Along* groups, size_t group_count,
                       const RgbaKernel::Across* across, bool upright) {
  return fill_separable<BackgroundRgbaShade::Runs, RgbaVector>(runs, t, kernel, groups, group_count,
                                                               across, upright);
}

}  // namespace HWY_NAMESPACE
}  // namespace snowy::raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace snowy::raster {
namespace {

using namespace detail;

// uv at the centre of pixel (i, j) of the target (rows top down) is origin + i * per_x +
// j * per_y; empty unless the corners form a parallelogram (an affine display transform).
std::optional<UvPlane> plane_of(const CornerUvs& c, int width, int height) {
  const Vec2 bl = c.uv[0], br = c.uv[1], tr = c.uv[2], tl = c.uv[3];
  const double skew_u = (double(br.x) - bl.x) - (double(tr.x) - tl.x);
  const double skew_v = (double(br.y) - bl.y) - (double(tr.y) - tl.y);
  if (!(std::fabs(skew_u) <= 1e-6 && std::fabs(skew_v) <= 1e-6)) return std::nullopt;  // NaN too
  UvPlane p;
  p.du_x = (double(tr.x) - tl.x) / width, p.dv_x = (double(tr.y) - tl.y) / width;
  p.du_y = (double(bl.x) - tl.x) / height, p.dv_y = (double(bl.y) - tl.y) / height;
  p.u = tl.x + 0.5 * p.du_x + 0.5 * p.du_y;
  p.v = tl.y + 0.5 * p.dv_x + 0.5 * p.dv_y;
  return p;
}

HWY_EXPORT(FillSeparableYuv);
HWY_EXPORT(FillSeparableRgba);
HWY_EXPORT(BuiltWithKernels);

// The kernel's groups along the target and its rows or columns across.
template <class Kernel>
struct Tables {
  std::vector<typename Kernel::Along> groups;
  std::vector<typename Kernel::Across> across;

  Tables(const Kernel& kernel, const Target& t, bool upright)
      : groups(static_cast<size_t>((upright ? t.width : t.height) / 8)),
        across(static_cast<size_t>(upright ? t.height : t.width)) {
    for (size_t g = 0; g < groups.size(); ++g)
      groups[g] = kernel.along(8 * static_cast<int64_t>(g));
    for (size_t m = 0; m < across.size(); ++m) across[m] = kernel.across(static_cast<int64_t>(m));
  }
};

// False, with nothing drawn, when the display transform is not separable the same way on both
// planes or no build of the kernel runs here.
// planes or no build of the kernel runs here. vector false: the scalar twin.
bool fill_separable_yuv(BackgroundYuvShade::Runs& runs, const Target& t, const Sampler& luma,
                        const Sampler& chroma, bool vector) {
  const auto l = separable(runs.luma_map), c = separable(runs.chroma_map);
  if (!l || !c || l->upright != c->upright) return false;
  const YuvKernel kernel{luma, chroma, runs.luma_map, runs.chroma_map, *l, *c};
  if (vector) {
    const Tables<YuvKernel> tables(kernel, t, l->upright);
    if (HWY_DYNAMIC_DISPATCH(FillSeparableYuv)(runs, t, kernel, tables.groups.data(),
                                               tables.groups.size(), tables.across.data(),
                                               l->upright))
      return true;
  }
  fill_separable_yuv_scalar(runs, t, kernel);
  return true;
}

bool fill_separable_rgba(BackgroundRgbaShade::Runs& runs, const Target& t, const Sampler& texture) {
  const auto s = separable(runs.map);
  if (!s) return false;
  const RgbaKernel kernel{texture, runs.map, *s};
  const Tables<RgbaKernel> tables(kernel, t, s->upright);
  return HWY_DYNAMIC_DISPATCH(FillSeparableRgba)(runs, t, kernel, tables.groups.data(),
                                                 tables.groups.size(), tables.across.data(),
                                                 s->upright);
}

}  // namespace

bool background_kernels_chosen() { return HWY_DYNAMIC_DISPATCH(BuiltWithKernels)(); }

bool draw_background_rect(const Target& target, const Material& material, const CornerUvs& corners,
                          BackgroundRectOptions options) {
  if (!target.color || target.width <= 0 || target.height <= 0) return false;
  // The kernels dispatch to the best build this processor runs (none on some: the runs then).
  const bool vector = options.vector && vector_kernels_allowed();
  const std::optional<UvPlane> plane = plane_of(corners, target.width, target.height);
  if (!plane) return false;
  const Sampler luma = Sampler::of(material.texture("_textureY").get());
  if (luma.valid()) {
    const BackgroundYuvShade shade{luma, Sampler::of(material.texture("_textureCbCr").get())};
    auto runs = shade.runs(*plane, target.width, target.height);
    if (!runs) return false;
    runs->vector = runs->vector && options.vector;
    if (!options.kernels || !fill_separable_yuv(*runs, target, shade.luma, shade.chroma, vector))
      fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
    runs->finish();
    return true;
  }
  const BackgroundRgbaShade shade{Sampler::of(material.main_texture().get())};
  auto runs = shade.runs(*plane, target.width, target.height);
  if (!runs) return false;
  runs->vector = runs->vector && options.vector;  // the runs' own vector twins, at the edges
  if (!vector || !options.kernels || !fill_separable_rgba(*runs, target, shade.texture))
    fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
  return true;
}

}  // namespace snowy::raster
#endif  // HWY_ONCE
