#include "platform/render/background_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/render/raster_shaders.h"

#include "platform/render/rgba8_avx2.h"
#include "platform/render/yuv_avx2.h"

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

// Columns [i0, i1) of rows [j0, j1) by the triangle path's runs.
template <class Runs>
void fill_by_runs(Runs& runs, const Target& t, int i0, int i1, int j0, int j1) {
  if (i0 >= i1) return;
  for (int j = j0; j < j1; ++j)
    runs.fill(t.color + (static_cast<size_t>(j) * t.width + i0) * 4, i0, j, i1 - i0);
}

#if SNOWY_RASTER_AVX2
// A separable display transform: each axis of the picture follows one axis of the target. The
// positions on the picture's x axis step along `along` (target columns when upright, rows when
// turned a quarter), those on its y axis along the other target axis.
struct Separable {
  bool upright = false;
  int64_t x0 = 0, x_step = 0, y0 = 0, y_step = 0;
};

std::optional<Separable> separable(const TexelMap& m) {
  const bool upright = m.x_per_y == 0 && m.y_per_x == 0;
  const bool turned = m.x_per_x == 0 && m.y_per_y == 0;
  if (upright == turned) return std::nullopt;  // neither, or a picture of one texel
  if (upright) return Separable{true, m.x0, m.x_per_x, m.y0, m.y_per_y};
  return Separable{false, m.x0, m.x_per_y, m.y0, m.y_per_x};
}

constexpr uint8_t kZero = 0x80;  // a shuffle index that gives a zero byte

// Luminance and chrominance planes. Eight consecutive pixels along the target axis on which the
// picture's columns change read each footprint row with one 16-byte load from `base`, and
// shuffles pick every pixel's two texels as 16-bit pairs for a multiply-add with its weights
// (256 - w | w << 16).
struct YuvKernel {
  const Sampler& luma;
  const Sampler& chroma;
  const TexelMap& luma_map;
  const TexelMap& chroma_map;
  Separable l, c;

  struct Along {
    alignas(32) uint8_t luma_pick[32], cb_pick[32], cr_pick[32];
    alignas(32) uint32_t luma_weights[8], chroma_weights[8];
    int luma_base = 0, chroma_base = 0;
    bool ok = false;  // every footprint inside both planes, and the eight fit one load
  };
  // Where a target row (or column) meets each plane: the first row of its footprints as a byte
  // offset, the weight of the second row, and whether the footprints lie inside the planes.
  struct Across {
    size_t luma_offset = 0, chroma_offset = 0;
    uint32_t luma_weight = 0, chroma_weight = 0;
    bool inside = false;
  };
  struct Lanes {
    __m256i luma_pick, cb_pick, cr_pick, luma_weights, chroma_weights;
    int luma_base, chroma_base;
  };

  // positions: eight fixed-point texel positions on one plane of texel_bytes bytes per texel
  // (1, or 2 for Cb then Cr, whose second byte second_pick picks).
  static bool pick(const int64_t* positions, int64_t max, int texel_bytes, int row_bytes,
                   uint8_t* first_pick, uint8_t* second_pick, uint32_t* weights, int& base) {
    int index[8];
    int low = row_bytes;
    for (int k = 0; k < 8; ++k) {
      if (positions[k] < 0 || positions[k] > max) return false;
      index[k] = static_cast<int>(positions[k] >> kFrac) * texel_bytes;
      const uint32_t w = weight_of(positions[k]);
      weights[k] = (256 - w) | w << 16;
      low = std::min(low, index[k]);
    }
    base = std::min(low, row_bytes - 16);
    if (base < 0) return false;
    for (int k = 0; k < 8; ++k) {
      const int at = index[k] - base;
      if (at < 0 || at + texel_bytes + (second_pick ? 1 : 0) > 15) return false;
      uint8_t* p = first_pick + 4 * k;
      p[0] = static_cast<uint8_t>(at), p[1] = kZero;
      p[2] = static_cast<uint8_t>(at + texel_bytes), p[3] = kZero;
      if (second_pick) {
        uint8_t* q = second_pick + 4 * k;
        q[0] = static_cast<uint8_t>(at + 1), q[1] = kZero;
        q[2] = static_cast<uint8_t>(at + texel_bytes + 1), q[3] = kZero;
      }
    }
    return true;
  }

  Along along(int64_t k) const {
    Along a;
    int64_t lx[8], cx[8];
    for (int q = 0; q < 8; ++q)
      lx[q] = l.x0 + l.x_step * (k + q), cx[q] = c.x0 + c.x_step * (k + q);
    a.ok = pick(lx, luma_map.max_x, 1, luma.width, a.luma_pick, nullptr, a.luma_weights,
                a.luma_base) &&
           pick(cx, chroma_map.max_x, 2, chroma.width * 2, a.cb_pick, a.cr_pick, a.chroma_weights,
                a.chroma_base);
    return a;
  }

  Across across(int64_t m) const {
    Across a;
    const int64_t ly = l.y0 + l.y_step * m, cy = c.y0 + c.y_step * m;
    a.inside = ly >= 0 && ly <= luma_map.max_y && cy >= 0 && cy <= chroma_map.max_y;
    if (!a.inside) return a;
    a.luma_offset = static_cast<size_t>(ly >> kFrac) * static_cast<size_t>(luma.width);
    a.chroma_offset = static_cast<size_t>(cy >> kFrac) * static_cast<size_t>(chroma.width) * 2;
    a.luma_weight = weight_of(ly), a.chroma_weight = weight_of(cy);
    return a;
  }

  SNOWY_AVX2 static Lanes lanes(const Along& a);
  SNOWY_AVX2 __m256i eight(const Lanes& a, const Across& across) const;
};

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

SNOWY_AVX2 YuvKernel::Lanes YuvKernel::lanes(const Along& a) {
  return {load32(a.luma_pick),      load32(a.cb_pick), load32(a.cr_pick), load32(a.luma_weights),
          load32(a.chroma_weights), a.luma_base,       a.chroma_base};
}

SNOWY_AVX2 RgbaKernel::Lanes RgbaKernel::lanes(const Along& a) {
  return {load32(a.pick), load32(a.weights), a.base};
}

// Sixteen bytes of a row in both 128-bit halves, for in-half shuffles.
SNOWY_AVX2 inline __m256i row16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Rows blended first without rounding, then the columns rounded once (as blend_luma).
SNOWY_AVX2 inline __m256i blend(__m256i top_row, __m256i bottom_row, __m256i pick, __m256i weights,
                                __m256i row_weight) {
  const __m256i top = _mm256_madd_epi16(_mm256_shuffle_epi8(top_row, pick), weights);
  const __m256i bottom = _mm256_madd_epi16(_mm256_shuffle_epi8(bottom_row, pick), weights);
  const __m256i sum = _mm256_add_epi32(
      _mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), row_weight)),
      _mm256_mullo_epi32(bottom, row_weight));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// The eight pixels of an Along on the target row or column `across`: packed RGBA in pixel order.
SNOWY_AVX2 __m256i YuvKernel::eight(const Lanes& a, const Across& across) const {
  const size_t luma_stride = static_cast<size_t>(luma.width);
  const size_t chroma_stride = static_cast<size_t>(chroma.width) * 2;
  const uint8_t* lp = luma.data + across.luma_offset + a.luma_base;
  const uint8_t* cp = chroma.data + across.chroma_offset + a.chroma_base;
  const __m256i lw = _mm256_set1_epi32(static_cast<int>(across.luma_weight));
  const __m256i cw = _mm256_set1_epi32(static_cast<int>(across.chroma_weight));
  const __m256i lt = row16(lp), lb = row16(lp + luma_stride);
  const __m256i ct = row16(cp), cb = row16(cp + chroma_stride);
  const __m256i y = blend(lt, lb, a.luma_pick, a.luma_weights, lw);
  const __m256i u = blend(ct, cb, a.cb_pick, a.chroma_weights, cw);
  const __m256i v = blend(ct, cb, a.cr_pick, a.chroma_weights, cw);
  return yuv_to_rgba8(y, u, v);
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

// False when the display transform is not separable the same way on both planes.
bool fill_separable_yuv(BackgroundYuvShade::Runs& runs, const Target& t, const Sampler& luma,
                        const Sampler& chroma) {
  const auto l = separable(runs.luma_map), c = separable(runs.chroma_map);
  if (!l || !c || l->upright != c->upright) return false;
  fill_separable(runs, t, YuvKernel{luma, chroma, runs.luma_map, runs.chroma_map, *l, *c},
                 l->upright);
  return true;
}

bool fill_separable_rgba(BackgroundRgbaShade::Runs& runs, const Target& t, const Sampler& texture) {
  const auto s = separable(runs.map);
  if (!s) return false;
  fill_separable(runs, t, RgbaKernel{texture, runs.map, *s}, s->upright);
  return true;
}
#endif

}  // namespace

bool draw_background_rect(const Target& target, const Material& material, const CornerUvs& corners,
                          BackgroundRectOptions options) {
  (void)options;  // without AVX2 there is only the scalar path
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
    if (!runs->vector || !fill_separable_yuv(*runs, target, shade.luma, shade.chroma))
#endif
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
