#include "platform/render/background_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/vector_kernels.h"
#include "platform/render/background_kernels.h"
#include "platform/render/raster_shaders.h"

// The luminance/chrominance kernel is written once, on Highway's portable vectors, and built for
// every instruction set Highway targets here; the best the processor runs is chosen at run time.
// Each lane holds one pixel and computes what the scalar twin computes for it, so the bytes are
// the scalar ones.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/render/background_rect.cpp"
#include <hwy/foreach_target.h>  // before highway.h: includes this file once per target
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace snowy::raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace detail;

#if HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR
// Eight pixels, one a lane: the group of eight is the kernel's unit (one 16-byte load per
// footprint row covers it), so only builds with 256-bit vectors take it.
using D32 = hn::CappedTag<uint32_t, 8>;
using D8 = hn::Repartition<uint8_t, D32>;
using V32 = hn::Vec<D32>;

using DI32 = hn::RebindToSigned<D32>;
using DI16 = hn::Repartition<int16_t, D32>;

struct YuvLanes {
  hn::Vec<D8> luma_pick, cb_pick, cr_pick;
  hn::Vec<DI16> luma_weights, chroma_weights;  // of each pixel's two texels, as 16-bit pairs
  int luma_base, chroma_base;
};

HWY_INLINE YuvLanes lanes_of(const YuvKernel::Along& a) {
  const D8 d8;
  const DI16 d16;
  return {hn::Load(d8, a.luma_pick),
          hn::Load(d8, a.cb_pick),
          hn::Load(d8, a.cr_pick),
          hn::BitCast(d16, hn::Load(D32(), a.luma_weights)),
          hn::BitCast(d16, hn::Load(D32(), a.chroma_weights)),
          a.luma_base,
          a.chroma_base};
}

// The two texels a pick places in each lane's 16-bit halves, weighted and summed (the scalar
// twin's row before rounding): one multiply-add of 16-bit pairs.
HWY_INLINE V32 weighted_pair(hn::Vec<D8> row, hn::Vec<D8> pick, hn::Vec<DI16> weights) {
  const DI32 d;
  const hn::Vec<DI16> pair = hn::BitCast(DI16(), hn::TableLookupBytesOr0(row, pick));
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
HWY_INLINE V32 clamp_channel(hn::Vec<hn::RebindToSigned<D32>> v) {
  const hn::RebindToSigned<D32> di;
  v = hn::ShiftRight<16>(hn::Add(v, hn::Set(di, 32768)));
  return hn::BitCast(D32(), hn::Min(hn::Max(v, hn::Zero(di)), hn::Set(di, 255)));
}

// BackgroundYuvShade::to_rgba, a lane per pixel.
HWY_INLINE V32 to_rgba(V32 y, V32 cb, V32 cr) {
  const hn::RebindToSigned<D32> di;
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

// The planes' kernel: the eight pixels of a group on the target row or column `across`, packed RGBA
// in pixel order.
struct YuvVector {
  using Along = YuvKernel::Along;
  using Across = YuvKernel::Across;
  using Lanes = YuvLanes;
  const YuvKernel& k;

  static Lanes lanes(const Along& a) { return lanes_of(a); }

  HWY_INLINE V32 eight(const Lanes& a, const Across& across) const {
    const D8 d8;
    const size_t luma_stride = static_cast<size_t>(k.luma.width);
    const size_t chroma_stride = static_cast<size_t>(k.chroma.width) * 2;
    const uint8_t* lp = k.luma.data + across.luma_offset + a.luma_base;
    const uint8_t* cp = k.chroma.data + across.chroma_offset + a.chroma_base;
    const auto lt = hn::LoadDup128(d8, lp), lb = hn::LoadDup128(d8, lp + luma_stride);
    const auto ct = hn::LoadDup128(d8, cp), cb = hn::LoadDup128(d8, cp + chroma_stride);
    const V32 y = blend(lt, lb, a.luma_pick, a.luma_weights, across.luma_weight);
    const V32 u = blend(ct, cb, a.cb_pick, a.chroma_weights, across.chroma_weight);
    const V32 v = blend(ct, cb, a.cr_pick, a.chroma_weights, across.chroma_weight);
    return to_rgba(y, u, v);
  }
};

using D16 = hn::Repartition<uint16_t, D32>;

// w in both 16-bit halves of each lane.
HWY_INLINE hn::Vec<D16> both_halves(V32 w) {
  return hn::BitCast(D16(), hn::Or(w, hn::ShiftLeft<16>(w)));
}

// first * (256 - w) + second * w per 16-bit lane, rounded to 1/256 (as blend_rgba8's lanes).
HWY_INLINE hn::Vec<D16> mix16(hn::Vec<D16> first, hn::Vec<D16> second, hn::Vec<D16> w2,
                              hn::Vec<D16> rest2) {
  const hn::Vec<D16> sum = hn::Add(hn::Mul(first, rest2), hn::Mul(second, w2));
  return hn::ShiftRight<8>(hn::Add(sum, hn::Set(D16(), 128)));
}

// Red and blue (even bytes) or green and alpha (odd bytes) of packed pixels in 16-bit lanes.
HWY_INLINE hn::Vec<D16> even_bytes(V32 p) {
  return hn::BitCast(D16(), hn::And(p, hn::Set(D32(), 0x00FF00FFu)));
}
HWY_INLINE hn::Vec<D16> odd_bytes(V32 p) {
  return hn::BitCast(D16(), hn::And(hn::ShiftRight<8>(p), hn::Set(D32(), 0x00FF00FFu)));
}

// blend_rgba8 of eight footprints (texels at x0, x1 of the top row, then of the bottom row;
// weights of the second column and row, 0..256): red and blue, then green and alpha, two to a
// 32-bit lane.
HWY_INLINE V32 blend8(V32 p00, V32 p10, V32 p01, V32 p11, V32 wx, V32 wy) {
  const V32 w256 = hn::Set(D32(), 256u);
  const hn::Vec<D16> wx2 = both_halves(wx), rx2 = both_halves(hn::Sub(w256, wx));
  const hn::Vec<D16> wy2 = both_halves(wy), ry2 = both_halves(hn::Sub(w256, wy));
  const hn::Vec<D16> rb = mix16(mix16(even_bytes(p00), even_bytes(p01), wy2, ry2),
                                mix16(even_bytes(p10), even_bytes(p11), wy2, ry2), wx2, rx2);
  const hn::Vec<D16> ga = mix16(mix16(odd_bytes(p00), odd_bytes(p01), wy2, ry2),
                                mix16(odd_bytes(p10), odd_bytes(p11), wy2, ry2), wx2, rx2);
  return hn::Or(hn::BitCast(D32(), rb), hn::ShiftLeft<8>(hn::BitCast(D32(), ga)));
}

// The RGBA kernel: eight texels from `base` and the eight after them on each footprint row; a
// lane permutation picks every pixel's first texel from the former and its second from the
// latter.
struct RgbaVector {
  using Along = RgbaKernel::Along;
  using Across = RgbaKernel::Across;
  struct Lanes {
    decltype(hn::SetTableIndices(D32(), static_cast<const int32_t*>(nullptr))) pick;
    V32 weights;
    int base;
  };
  const RgbaKernel& k;

  static Lanes lanes(const Along& a) {
    return {hn::SetTableIndices(D32(), a.pick), hn::Load(D32(), a.weights), a.base};
  }

  HWY_INLINE V32 eight(const Lanes& a, const Across& across) const {
    const D32 d;
    const uint32_t* top =
        reinterpret_cast<const uint32_t*>(k.texture.data + across.offset) + a.base;
    const uint32_t* bottom = top + k.texture.width;
    const V32 p00 = hn::TableLookupLanes(hn::LoadU(d, top), a.pick);
    const V32 p10 = hn::TableLookupLanes(hn::LoadU(d, top + 1), a.pick);
    const V32 p01 = hn::TableLookupLanes(hn::LoadU(d, bottom), a.pick);
    const V32 p11 = hn::TableLookupLanes(hn::LoadU(d, bottom + 1), a.pick);
    return blend8(p00, p10, p01, p11, a.weights, hn::Set(d, across.weight));
  }
};

// Eight columns of eight pixels each (c[k] lane m: row m of column k) as eight rows.
HWY_INLINE void transpose8(V32* c) {
  const D32 d;
  const hn::Repartition<uint64_t, D32> d64;
  V32 t[8], q[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = hn::InterleaveLower(d, c[k], c[k + 1]);
    t[k + 1] = hn::InterleaveUpper(d, c[k], c[k + 1]);
  }
  const auto low64 = [&](V32 a, V32 b) {
    return hn::BitCast(d, hn::InterleaveLower(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
  };
  const auto high64 = [&](V32 a, V32 b) {
    return hn::BitCast(d, hn::InterleaveUpper(d64, hn::BitCast(d64, a), hn::BitCast(d64, b)));
  };
  for (int k = 0; k < 8; k += 4) {
    q[k] = low64(t[k], t[k + 2]);
    q[k + 1] = high64(t[k], t[k + 2]);
    q[k + 2] = low64(t[k + 1], t[k + 3]);
    q[k + 3] = high64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    c[k] = hn::ConcatLowerLower(d, q[k + 4], q[k]);
    c[k + 4] = hn::ConcatUpperUpper(d, q[k + 4], q[k]);
  }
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
      if (!groups[g].ok) {
        detail::fill_by_runs(runs, t, 8 * g, 8 * g + 8, j, j + 1);
        continue;
      }
      hn::StoreU(kernel.eight(Kernel::lanes(groups[g]), rows[j]), D32(), row + 8 * g);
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
    if (!groups[g].ok || j < band_begin || j + 8 > band_end) {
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
      V32 c[8];
      for (int k = 0; k < 8; ++k) c[k] = kernel.eight(lanes, columns[i + k]);
      transpose8(c);
      for (int k = 0; k < 8; ++k) hn::StoreU(c[k], D32(), block + k * stride);
    }
    detail::fill_by_runs(runs, t, whole_columns, t.width, j, j + 8);
  }
  detail::fill_by_runs(runs, t, 0, t.width, std::max(whole_rows, band_begin), band_end);
}

#endif

// The whole target (its band) eight by eight where the kernel can, the rest by runs; false, with
// nothing drawn, on builds whose vectors hold fewer than eight pixels.
template <class Runs, class Vector, class Kernel>
bool fill_separable(Runs& runs, const Target& t, const Kernel& kernel,
                    const typename Kernel::Along* groups, size_t group_count,
                    const typename Kernel::Across* across, bool upright) {
#if HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR
  if (hn::Lanes(D32()) != 8) return false;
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

#if !(HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR)
struct YuvVector {};
struct RgbaVector {};
#endif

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
bool fill_separable_yuv(BackgroundYuvShade::Runs& runs, const Target& t, const Sampler& luma,
                        const Sampler& chroma) {
  const auto l = separable(runs.luma_map), c = separable(runs.chroma_map);
  if (!l || !c || l->upright != c->upright) return false;
  const YuvKernel kernel{luma, chroma, runs.luma_map, runs.chroma_map, *l, *c};
  const Tables<YuvKernel> tables(kernel, t, l->upright);
  return HWY_DYNAMIC_DISPATCH(FillSeparableYuv)(runs, t, kernel, tables.groups.data(),
                                                tables.groups.size(), tables.across.data(),
                                                l->upright);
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

bool draw_background_rect(const Target& target, const Material& material, const CornerUvs& corners,
                          BackgroundRectOptions options) {
  if (!target.color || target.width <= 0 || target.height <= 0) return false;
  const std::optional<UvPlane> plane = plane_of(corners, target.width, target.height);
  if (!plane) return false;
  const Sampler luma = Sampler::of(material.texture("_textureY").get());
  if (luma.valid()) {
    const BackgroundYuvShade shade{luma, Sampler::of(material.texture("_textureCbCr").get())};
    auto runs = shade.runs(*plane, target.width, target.height);
    if (!runs) return false;
    runs->vector = runs->vector && options.vector;
    const bool vector = runs->vector;
    if (!vector || !fill_separable_yuv(*runs, target, shade.luma, shade.chroma))
      fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
    runs->finish();
    return true;
  }
  const BackgroundRgbaShade shade{Sampler::of(material.main_texture().get())};
  auto runs = shade.runs(*plane, target.width, target.height);
  if (!runs) return false;
  runs->vector = runs->vector && options.vector;
  const bool vector = runs->vector;
  if (!vector || !fill_separable_rgba(*runs, target, shade.texture))
    fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
  return true;
}

}  // namespace snowy::raster
#endif  // HWY_ONCE
