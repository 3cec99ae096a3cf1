#include "platform/render/background_rect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/render/raster_shaders.h"

#if SNOWY_RASTER_AVX2
#include <immintrin.h>
#endif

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
// Where a target row (or column) of a separable display transform meets each plane: the first
// row of its footprints as a byte offset, the weight of the second row, and whether the
// footprints lie inside the plane.
struct Across {
  size_t luma_offset = 0, chroma_offset = 0;
  uint32_t luma_weight = 0, chroma_weight = 0;
  bool inside = false;
};

// Eight consecutive pixels along the target axis on which the picture's columns change: each
// footprint row is read by one 16-byte load from `base`, and shuffles pick every pixel's two
// texels as 16-bit pairs for a multiply-add with its weights (256 - w | w << 16). Not `ok` when
// a footprint reaches outside the plane or the eight do not fit one load.
struct Along {
  alignas(32) uint8_t luma_pick[32], cb_pick[32], cr_pick[32];
  alignas(32) uint32_t luma_weights[8], chroma_weights[8];
  int luma_base = 0, chroma_base = 0;
  bool ok = false;
};

constexpr uint8_t kZero = 0x80;  // a shuffle index that gives a zero byte

// positions[k]: eight fixed-point texel positions on one plane; bytes per texel 1 (luminance) or
// 2 (chrominance, Cb then Cr).
bool pick_texels(const int64_t* positions, int64_t max, int texel_bytes, int row_bytes,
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

Along along_of(const TexelMap& luma_map, const TexelMap& chroma_map, int64_t luma_x,
               int64_t luma_step, int64_t chroma_x, int64_t chroma_step, int luma_row_bytes,
               int chroma_row_bytes) {
  Along a;
  int64_t lx[8], cx[8];
  for (int k = 0; k < 8; ++k) lx[k] = luma_x + luma_step * k, cx[k] = chroma_x + chroma_step * k;
  a.ok = pick_texels(lx, luma_map.max_x, 1, luma_row_bytes, a.luma_pick, nullptr, a.luma_weights,
                     a.luma_base) &&
         pick_texels(cx, chroma_map.max_x, 2, chroma_row_bytes, a.cb_pick, a.cr_pick,
                     a.chroma_weights, a.chroma_base);
  return a;
}

Across across_of(const TexelMap& luma_map, const TexelMap& chroma_map, int64_t ly, int64_t cy,
                 size_t luma_stride, size_t chroma_stride) {
  Across a;
  a.inside = ly >= 0 && ly <= luma_map.max_y && cy >= 0 && cy <= chroma_map.max_y;
  if (!a.inside) return a;
  a.luma_offset = static_cast<size_t>(ly >> kFrac) * luma_stride;
  a.chroma_offset = static_cast<size_t>(cy >> kFrac) * chroma_stride;
  a.luma_weight = weight_of(ly), a.chroma_weight = weight_of(cy);
  return a;
}

// The shuffles and weights of an Along, in registers.
struct AlongLanes {
  __m256i luma_pick, cb_pick, cr_pick, luma_weights, chroma_weights;
  int luma_base, chroma_base;
};

__attribute__((target("avx2"))) inline __m256i load32(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline AlongLanes lanes_of(const Along& a) {
  return {load32(a.luma_pick),      load32(a.cb_pick), load32(a.cr_pick), load32(a.luma_weights),
          load32(a.chroma_weights), a.luma_base,       a.chroma_base};
}

// Sixteen bytes of a row in both 128-bit halves, for in-half shuffles.
__attribute__((target("avx2"))) inline __m256i row16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Rows blended first without rounding, then the columns rounded once (as blend_luma).
__attribute__((target("avx2"))) inline __m256i blend(__m256i top_row, __m256i bottom_row,
                                                     __m256i pick, __m256i weights,
                                                     __m256i row_weight) {
  const __m256i top = _mm256_madd_epi16(_mm256_shuffle_epi8(top_row, pick), weights);
  const __m256i bottom = _mm256_madd_epi16(_mm256_shuffle_epi8(bottom_row, pick), weights);
  const __m256i sum = _mm256_add_epi32(
      _mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), row_weight)),
      _mm256_mullo_epi32(bottom, row_weight));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) inline __m256i clamp_channel(__m256i v) {
  v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(32768)), 16);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

__attribute__((target("avx2"))) inline __m256i times(__m256i a, int k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

// BackgroundYuvShade::to_rgba, eight lanes at once.
__attribute__((target("avx2"))) inline __m256i to_rgba(__m256i y, __m256i cb, __m256i cr) {
  const __m256i yy = _mm256_slli_epi32(y, 16);
  const __m256i u = _mm256_sub_epi32(cb, _mm256_set1_epi32(128));
  const __m256i v = _mm256_sub_epi32(cr, _mm256_set1_epi32(128));
  const __m256i r = clamp_channel(_mm256_add_epi32(yy, times(v, 91881)));
  const __m256i g =
      clamp_channel(_mm256_sub_epi32(_mm256_sub_epi32(yy, times(u, 22554)), times(v, 46802)));
  const __m256i b = clamp_channel(_mm256_add_epi32(yy, times(u, 116130)));
  return _mm256_or_si256(
      _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// The eight pixels of an Along on the target row or column `across`: packed RGBA in pixel order.
__attribute__((target("avx2"))) inline __m256i eight_pixels(const Sampler& luma,
                                                            const Sampler& chroma,
                                                            const AlongLanes& a,
                                                            const Across& across) {
  const size_t luma_stride = static_cast<size_t>(luma.width);
  const size_t chroma_stride = static_cast<size_t>(chroma.width) * 2;
  const uint8_t* l = luma.data + across.luma_offset + a.luma_base;
  const uint8_t* c = chroma.data + across.chroma_offset + a.chroma_base;
  const __m256i lw = _mm256_set1_epi32(static_cast<int>(across.luma_weight));
  const __m256i cw = _mm256_set1_epi32(static_cast<int>(across.chroma_weight));
  const __m256i lt = row16(l), lb = row16(l + luma_stride);
  const __m256i ct = row16(c), cb = row16(c + chroma_stride);
  const __m256i y = blend(lt, lb, a.luma_pick, a.luma_weights, lw);
  const __m256i u = blend(ct, cb, a.cb_pick, a.chroma_weights, cw);
  const __m256i v = blend(ct, cb, a.cr_pick, a.chroma_weights, cw);
  return to_rgba(y, u, v);
}

// Eight columns of eight pixels each (c[k] lane m: row m of column k) as eight rows.
__attribute__((target("avx2"))) inline void transpose8(__m256i* c) {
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
template <class Runs>
__attribute__((target("avx2"))) void fill_upright(Runs& runs, const Target& t, const Sampler& luma,
                                                  const Sampler& chroma,
                                                  const std::vector<Along>& groups,
                                                  const std::vector<Across>& rows) {
  const int whole = static_cast<int>(groups.size()) * 8;
  for (int j = 0; j < t.height; ++j) {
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
                          eight_pixels(luma, chroma, lanes_of(groups[g]), rows[j]));
    }
    fill_by_runs(runs, t, whole, t.width, j, j + 1);
  }
}

// The picture's columns change down target columns (a display turned a quarter): blocks of
// eight by eight pixels computed column by column and transposed, the rest by runs.
template <class Runs>
__attribute__((target("avx2"))) void fill_turned(Runs& runs, const Target& t, const Sampler& luma,
                                                 const Sampler& chroma,
                                                 const std::vector<Along>& groups,
                                                 const std::vector<Across>& columns) {
  const int whole_rows = static_cast<int>(groups.size()) * 8;
  const int whole_columns = t.width / 8 * 8;
  const size_t stride = static_cast<size_t>(t.width) * 4;
  for (int g = 0; g * 8 < whole_rows; ++g) {
    const int j = 8 * g;
    if (!groups[g].ok) {
      fill_by_runs(runs, t, 0, t.width, j, j + 8);
      continue;
    }
    const AlongLanes lanes = lanes_of(groups[g]);
    uint8_t* block = t.color + static_cast<size_t>(j) * stride;
    for (int i = 0; i < whole_columns; i += 8, block += 32) {
      bool inside = true;
      for (int k = 0; k < 8; ++k) inside &= columns[i + k].inside;
      if (!inside) {
        fill_by_runs(runs, t, i, i + 8, j, j + 8);
        continue;
      }
      __m256i c[8];
      for (int k = 0; k < 8; ++k) c[k] = eight_pixels(luma, chroma, lanes, columns[i + k]);
      transpose8(c);
      for (int k = 0; k < 8; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + k * stride), c[k]);
    }
    fill_by_runs(runs, t, whole_columns, t.width, j, j + 8);
  }
  fill_by_runs(runs, t, 0, t.width, whole_rows, t.height);
}

// Eight by eight where the display transform is separable (each picture axis follows one
// target axis); false when it is not.
template <class Runs>
bool fill_separable_yuv(Runs& runs, const Target& t, const Sampler& luma, const Sampler& chroma) {
  const TexelMap& lm = runs.luma_map;
  const TexelMap& cm = runs.chroma_map;
  const bool upright = lm.x_per_y == 0 && lm.y_per_x == 0 && cm.x_per_y == 0 && cm.y_per_x == 0;
  const bool turned = lm.x_per_x == 0 && lm.y_per_y == 0 && cm.x_per_x == 0 && cm.y_per_y == 0;
  if (upright == turned) return false;  // neither, or a picture of one texel
  const int along_count = upright ? t.width : t.height;
  const int across_count = upright ? t.height : t.width;
  const int64_t lstep = upright ? lm.x_per_x : lm.x_per_y;
  const int64_t cstep = upright ? cm.x_per_x : cm.x_per_y;
  const int64_t lacross = upright ? lm.y_per_y : lm.y_per_x;
  const int64_t cacross = upright ? cm.y_per_y : cm.y_per_x;
  std::vector<Along> groups(static_cast<size_t>(along_count / 8));
  for (size_t g = 0; g < groups.size(); ++g) {
    const int64_t k = 8 * static_cast<int64_t>(g);
    groups[g] = along_of(lm, cm, lm.x0 + lstep * k, lstep, cm.x0 + cstep * k, cstep, luma.width,
                         chroma.width * 2);
  }
  std::vector<Across> across(static_cast<size_t>(across_count));
  for (int m = 0; m < across_count; ++m)
    across[m] = across_of(lm, cm, lm.y0 + lacross * m, cm.y0 + cacross * m,
                          static_cast<size_t>(luma.width), static_cast<size_t>(chroma.width) * 2);
  if (upright)
    fill_upright(runs, t, luma, chroma, groups, across);
  else
    fill_turned(runs, t, luma, chroma, groups, across);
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
      fill_by_runs(*runs, target, 0, target.width, 0, target.height);
    runs->finish();
    return true;
  }
  const BackgroundRgbaShade shade{Sampler::of(material.main_texture().get())};
  auto runs = shade.runs(*plane, target.width, target.height);
  if (!runs) return false;
#if SNOWY_RASTER_AVX2
  runs->vector = runs->vector && options.vector;
#endif
  fill_by_runs(*runs, target, 0, target.width, 0, target.height);
  return true;
}

}  // namespace snowy::raster
