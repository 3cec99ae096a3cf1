#include "platform/render/background_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/core/vector_kernels.h"
#include "platform/render/background_yuv_kernel.h"
#include "platform/render/raster_shaders.h"
#include "platform/render/rgba8_avx2.h"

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

// The eight pixels of a group on the target row or column `across`: packed RGBA in pixel order.
HWY_INLINE V32 eight(const YuvKernel& k, const YuvLanes& a, const YuvKernel::Across& across) {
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
void fill_upright(BackgroundYuvShade::Runs& runs, const Target& t, const YuvKernel& kernel,
                  const YuvKernel::Along* groups, size_t group_count,
                  const YuvKernel::Across* rows) {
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
      hn::StoreU(eight(kernel, lanes_of(groups[g]), rows[j]), D32(), row + 8 * g);
    }
    detail::fill_by_runs(runs, t, whole, t.width, j, j + 1);
  }
}

// The picture's columns change down target columns (a display turned a quarter): blocks of
// eight by eight pixels computed column by column and transposed, the rest by runs.
void fill_turned(BackgroundYuvShade::Runs& runs, const Target& t, const YuvKernel& kernel,
                 const YuvKernel::Along* groups, size_t group_count,
                 const YuvKernel::Across* columns) {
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
    const YuvLanes lanes = lanes_of(groups[g]);
    uint32_t* block = reinterpret_cast<uint32_t*>(t.color) + static_cast<size_t>(j) * stride;
    for (int i = 0; i < whole_columns; i += 8, block += 8) {
      bool inside = true;
      for (int k = 0; k < 8; ++k) inside &= columns[i + k].inside;
      if (!inside) {
        detail::fill_by_runs(runs, t, i, i + 8, j, j + 8);
        continue;
      }
      V32 c[8];
      for (int k = 0; k < 8; ++k) c[k] = eight(kernel, lanes, columns[i + k]);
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
bool FillSeparableYuv(BackgroundYuvShade::Runs& runs, const Target& t, const YuvKernel& kernel,
                      const YuvKernel::Along* groups, size_t group_count,
                      const YuvKernel::Across* across, bool upright) {
#if HWY_MAX_BYTES >= 32 && HWY_TARGET != HWY_SCALAR
  if (hn::Lanes(D32()) != 8) return false;
  if (upright)
    fill_upright(runs, t, kernel, groups, group_count, across);
  else
    fill_turned(runs, t, kernel, groups, group_count, across);
  return true;
#else
  (void)runs, (void)t, (void)kernel, (void)groups, (void)group_count, (void)across, (void)upright;
  return false;
#endif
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

#if SNOWY_RASTER_AVX2
// RGBA8 pictures. Eight consecutive pixels read eight texels from `base` and the eight after
// them on each footprint row; a permutation picks every pixel's first texel from the former and
// its second from the latter.
struct RgbaKernel {
  const Sampler& texture;
  const TexelMap& map;
  Separable s;

  struct Along {
    alignas(32) int32_t pick[8];
    alignas(32) uint32_t weights[8];
    int base = 0;
    bool ok = false;  // every footprint inside the picture, and within eight texels of base
  };
  struct Across {
    size_t offset = 0;  // the footprints' first row, in bytes
    uint32_t weight = 0;
    bool inside = false;
  };
  struct Lanes {
    __m256i pick, weights;
    int base;
  };

  Along along(int64_t k) const {
    Along a;
    int index[8];
    int low = texture.width;
    for (int q = 0; q < 8; ++q) {
      const int64_t t = s.x0 + s.x_step * (k + q);
      if (t < 0 || t > map.max_x) return a;
      index[q] = static_cast<int>(t >> kFrac);
      a.weights[q] = weight_of(t);
      low = std::min(low, index[q]);
    }
    a.base = std::min(low, texture.width - 9);  // the second load ends at base + 8
    if (a.base < 0) return a;
    for (int q = 0; q < 8; ++q) {
      a.pick[q] = index[q] - a.base;
      if (a.pick[q] < 0 || a.pick[q] > 7) return a;
    }
    a.ok = true;
    return a;
  }

  Across across(int64_t m) const {
    Across a;
    const int64_t t = s.y0 + s.y_step * m;
    a.inside = t >= 0 && t <= map.max_y;
    if (!a.inside) return a;
    a.offset = static_cast<size_t>(t >> kFrac) * static_cast<size_t>(texture.width) * 4;
    a.weight = weight_of(t);
    return a;
  }

  SNOWY_AVX2 static Lanes lanes(const Along& a);
  SNOWY_AVX2 __m256i eight(const Lanes& a, const Across& across) const;
};

SNOWY_AVX2 inline __m256i load32(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}

SNOWY_AVX2 RgbaKernel::Lanes RgbaKernel::lanes(const Along& a) {
  return {load32(a.pick), load32(a.weights), a.base};
}

SNOWY_AVX2 inline __m256i load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

SNOWY_AVX2 __m256i RgbaKernel::eight(const Lanes& a, const Across& across) const {
  const uint8_t* top = texture.data + across.offset + static_cast<size_t>(a.base) * 4;
  const uint8_t* bottom = top + static_cast<size_t>(texture.width) * 4;
  const __m256i p00 = _mm256_permutevar8x32_epi32(load(top), a.pick);
  const __m256i p10 = _mm256_permutevar8x32_epi32(load(top + 4), a.pick);
  const __m256i p01 = _mm256_permutevar8x32_epi32(load(bottom), a.pick);
  const __m256i p11 = _mm256_permutevar8x32_epi32(load(bottom + 4), a.pick);
  return blend8(p00, p10, p01, p11, a.weights, _mm256_set1_epi32(static_cast<int>(across.weight)));
}

// Eight columns of eight pixels each (c[k] lane m: row m of column k) as eight rows.
SNOWY_AVX2 inline void transpose8(__m256i* c) {
  __m256i t[8], q[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_epi32(c[k], c[k + 1]);
    t[k + 1] = _mm256_unpackhi_epi32(c[k], c[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    q[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
    q[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
    q[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
    q[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    c[k] = _mm256_permute2x128_si256(q[k], q[k + 4], 0x20);
    c[k + 4] = _mm256_permute2x128_si256(q[k], q[k + 4], 0x31);
  }
}

// The picture's columns change along target rows (an upright display): rows of eight-pixel
// groups, the rest by runs.
template <class Runs, class Kernel>
SNOWY_AVX2 void fill_upright(Runs& runs, const Target& t, const Kernel& kernel,
                             const std::vector<typename Kernel::Along>& groups,
                             const std::vector<typename Kernel::Across>& rows) {
  const int whole = static_cast<int>(groups.size()) * 8;
  for (int j = t.first_row(); j < t.end_row(); ++j) {
    if (!rows[j].inside) {
      fill_by_runs(runs, t, 0, t.width, j, j + 1);
      continue;
    }
    uint8_t* row = t.color + static_cast<size_t>(j) * t.width * 4;
    for (int g = 0; g * 8 < whole; ++g) {
      if (!groups[g].ok) {
        fill_by_runs(runs, t, 8 * g, 8 * g + 8, j, j + 1);
        continue;
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32 * g),
                          kernel.eight(Kernel::lanes(groups[g]), rows[j]));
    }
    fill_by_runs(runs, t, whole, t.width, j, j + 1);
  }
}

// The picture's columns change down target columns (a display turned a quarter): blocks of
// eight by eight pixels computed column by column and transposed, the rest by runs.
template <class Runs, class Kernel>
SNOWY_AVX2 void fill_turned(Runs& runs, const Target& t, const Kernel& kernel,
                            const std::vector<typename Kernel::Along>& groups,
                            const std::vector<typename Kernel::Across>& columns) {
  const int whole_rows = static_cast<int>(groups.size()) * 8;
  const int whole_columns = t.width / 8 * 8;
  const size_t stride = static_cast<size_t>(t.width) * 4;
  const int band_begin = t.first_row(), band_end = t.end_row();
  for (int g = band_begin / 8; g * 8 < std::min(whole_rows, band_end); ++g) {
    const int j = 8 * g;
    if (!groups[g].ok || j < band_begin || j + 8 > band_end) {
      fill_by_runs(runs, t, 0, t.width, std::max(j, band_begin), std::min(j + 8, band_end));
      continue;
    }
    const typename Kernel::Lanes lanes = Kernel::lanes(groups[g]);
    uint8_t* block = t.color + static_cast<size_t>(j) * stride;
    for (int i = 0; i < whole_columns; i += 8, block += 32) {
      bool inside = true;
      for (int k = 0; k < 8; ++k) inside &= columns[i + k].inside;
      if (!inside) {
        fill_by_runs(runs, t, i, i + 8, j, j + 8);
        continue;
      }
      __m256i c[8];
      for (int k = 0; k < 8; ++k) c[k] = kernel.eight(lanes, columns[i + k]);
      transpose8(c);
      for (int k = 0; k < 8; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + k * stride), c[k]);
    }
    fill_by_runs(runs, t, whole_columns, t.width, j, j + 8);
  }
  fill_by_runs(runs, t, 0, t.width, std::max(whole_rows, band_begin), band_end);
}

// The whole target, eight by eight where the kernel can, the rest by runs.
template <class Runs, class Kernel>
void fill_separable(Runs& runs, const Target& t, const Kernel& kernel, bool upright) {
  const int along_count = upright ? t.width : t.height;
  const int across_count = upright ? t.height : t.width;
  std::vector<typename Kernel::Along> groups(static_cast<size_t>(along_count / 8));
  for (size_t g = 0; g < groups.size(); ++g) groups[g] = kernel.along(8 * static_cast<int64_t>(g));
  std::vector<typename Kernel::Across> across(static_cast<size_t>(across_count));
  for (int m = 0; m < across_count; ++m) across[m] = kernel.across(m);
  if (upright)
    fill_upright(runs, t, kernel, groups, across);
  else
    fill_turned(runs, t, kernel, groups, across);
}

bool fill_separable_rgba(BackgroundRgbaShade::Runs& runs, const Target& t, const Sampler& texture) {
  const auto s = separable(runs.map);
  if (!s) return false;
  fill_separable(runs, t, RgbaKernel{texture, runs.map, *s}, s->upright);
  return true;
}
#endif

HWY_EXPORT(FillSeparableYuv);

// False, with nothing drawn, when the display transform is not separable the same way on both
// planes or no build of the kernel runs here.
bool fill_separable_yuv(BackgroundYuvShade::Runs& runs, const Target& t, const Sampler& luma,
                        const Sampler& chroma) {
  const auto l = separable(runs.luma_map), c = separable(runs.chroma_map);
  if (!l || !c || l->upright != c->upright) return false;
  const YuvKernel kernel{luma, chroma, runs.luma_map, runs.chroma_map, *l, *c};
  const int along_count = l->upright ? t.width : t.height;
  const int across_count = l->upright ? t.height : t.width;
  std::vector<YuvKernel::Along> groups(static_cast<size_t>(along_count / 8));
  for (size_t g = 0; g < groups.size(); ++g) groups[g] = kernel.along(8 * static_cast<int64_t>(g));
  std::vector<YuvKernel::Across> across(static_cast<size_t>(across_count));
  for (int m = 0; m < across_count; ++m) across[m] = kernel.across(m);
  return HWY_DYNAMIC_DISPATCH(FillSeparableYuv)(runs, t, kernel, groups.data(), groups.size(),
                                                across.data(), l->upright);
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
#if SNOWY_RASTER_AVX2
    runs->vector = runs->vector && options.vector;
    const bool vector = runs->vector;
#else
    const bool vector = options.vector && vector_kernels_allowed();
#endif
    if (!vector || !fill_separable_yuv(*runs, target, shade.luma, shade.chroma))
      fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
    runs->finish();
    return true;
  }
  const BackgroundRgbaShade shade{Sampler::of(material.main_texture().get())};
  auto runs = shade.runs(*plane, target.width, target.height);
  if (!runs) return false;
#if SNOWY_RASTER_AVX2
  runs->vector = runs->vector && options.vector;
  if (!runs->vector || !fill_separable_rgba(*runs, target, shade.texture))
#endif
    fill_by_runs(*runs, target, 0, target.width, target.first_row(), target.end_row());
  return true;
}

}  // namespace snowy::raster
#endif  // HWY_ONCE
