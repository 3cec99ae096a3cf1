#include "platform/render/background_scalar.h"

#include <algorithm>
#include <vector>

namespace snowy::raster::detail {
namespace {

// Where a target row or column meets one axis of both planes: the first texel of the footprints
// (an index on that axis), the weight of the second, and whether both footprints lie inside.
struct Tap {
  int luma = 0, chroma = 0;
  uint32_t luma_weight = 0, chroma_weight = 0;
  bool inside = false;
};

Tap tap(int64_t luma_at, int64_t luma_max, int64_t chroma_at, int64_t chroma_max) {
  Tap t;
  t.inside = luma_at >= 0 && luma_at <= luma_max && chroma_at >= 0 && chroma_at <= chroma_max;
  if (!t.inside) return t;
  t.luma = static_cast<int>(luma_at >> kFrac), t.chroma = static_cast<int>(chroma_at >> kFrac);
  t.luma_weight = weight_of(luma_at), t.chroma_weight = weight_of(chroma_at);
  return t;
}

// The first and one past the last tap inside; the taps of a linear map's positions inside an
// interval are one contiguous run.
void inside_span(const std::vector<Tap>& taps, int& first, int& end) {
  first = 0;
  while (first < static_cast<int>(taps.size()) && !taps[first].inside) ++first;
  end = first;
  while (end < static_cast<int>(taps.size()) && taps[end].inside) ++end;
}

// BackgroundYuvShade::to_rgba by tables: each chrominance term with the rounding half, and the
// clamp to a byte of every sum's integer part (luminance 0..255, less 227 at most, plus 226).
class ColourTables {
 public:
  ColourTables() {
    for (int c = 0; c < 256; ++c) {
      red[c] = 91881 * (c - 128) + 32768, green_u[c] = 22554 * (c - 128);
      green_v[c] = 46802 * (c - 128) - 32768, blue[c] = 116130 * (c - 128) + 32768;
    }
    for (int i = 0; i < kClampSize; ++i)
      clamp[i] = static_cast<uint8_t>(std::clamp(i - kClampOffset, 0, 255));
  }

  uint32_t rgba(int y, int cb, int cr) const {
    const int yy = y << 16;
    return uint32_t{byte((yy + red[cr]) >> 16)} |
           uint32_t{byte((yy - green_u[cb] - green_v[cr]) >> 16)} << 8 |
           uint32_t{byte((yy + blue[cb]) >> 16)} << 16 | 0xFF000000u;
  }

 private:
  static constexpr int kClampOffset = 256, kClampSize = 768;
  uint8_t byte(int v) const { return clamp[v + kClampOffset]; }
  int32_t red[256], green_u[256], green_v[256], blue[256];
  uint8_t clamp[kClampSize];
};

const ColourTables& colour_tables() {
  static const ColourTables tables;
  return tables;
}

// One plane's texels as seen from the target: `along` steps between texels on the plane's axis
// that follows target columns, `across` between those on the axis that follows target rows.
struct PlaneAxes {
  const uint8_t* data;
  size_t along, across;
};

// Runs::blend_luma and Runs::blend_chroma, taken apart: for a target row, its footprints' two
// texel lines across are blended first with the row's weight (exact integers: the weights'
// products of 8-bit texels fit 32 bits), then each pixel blends two neighbours of that line with
// its own weight and rounds once. Blending rows or columns first gives the same sums, so the
// bytes are the runs' either way; each texel line is blended once per target row instead of once
// for every pixel that reads it.
struct Lines {
  std::vector<uint32_t> luma;    // by texel index along the target row
  std::vector<uint64_t> chroma;  // Cb and Cr in 32-bit lanes (Runs::texel_lanes)

  static uint64_t lanes(const uint8_t* p) { return BackgroundYuvShade::Runs::texel_lanes(p); }

  void blend(const PlaneAxes& l, const PlaneAxes& c, const Tap& row, int luma_lo, int luma_hi,
             int chroma_lo, int chroma_hi) {
    const uint8_t* l0 = l.data + row.luma * l.across;
    const uint32_t lw = row.luma_weight, lr = 256 - lw;
    for (int k = luma_lo; k <= luma_hi; ++k) {
      const uint8_t* p = l0 + k * l.along;
      luma[k] = p[0] * lr + p[l.across] * lw;
    }
    const uint8_t* c0 = c.data + row.chroma * c.across;
    const uint64_t cw = row.chroma_weight, cr = 256 - cw;
    for (int k = chroma_lo; k <= chroma_hi; ++k) {
      const uint8_t* p = c0 + k * c.along;
      chroma[k] = lanes(p) * cr + lanes(p + c.across) * cw;
    }
  }

  uint32_t shade(const Tap& t, const ColourTables& colours) const {
    const uint32_t lw = t.luma_weight, cw = t.chroma_weight;
    const uint32_t* l = &luma[t.luma];
    const uint64_t* c = &chroma[t.chroma];
    const int y = static_cast<int>((l[0] * (256 - lw) + l[1] * lw + 32768) >> 16);
    const uint64_t mix = c[0] * (256 - cw) + c[1] * cw + 0x0000800000008000ull;
    return colours.rgba(y, static_cast<int>((mix >> 16) & 0xFF),
                        static_cast<int>((mix >> 48) & 0xFF));
  }
};

}  // namespace

void fill_separable_yuv_scalar(BackgroundYuvShade::Runs& runs, const Target& t,
                               const YuvKernel& kernel) {
  const YuvKernel& k = kernel;
  const bool upright = k.l.upright;
  // Taps of the target's columns and of its band's rows on the planes' axes: upright, columns
  // step the planes' x and rows their y; turned a quarter, the other way round.
  std::vector<Tap> columns(static_cast<size_t>(t.width)), rows(static_cast<size_t>(t.height));
  const auto x_tap = [&](int64_t n) {
    return tap(k.l.x0 + k.l.x_step * n, k.luma_map.max_x, k.c.x0 + k.c.x_step * n,
               k.chroma_map.max_x);
  };
  const auto y_tap = [&](int64_t n) {
    return tap(k.l.y0 + k.l.y_step * n, k.luma_map.max_y, k.c.y0 + k.c.y_step * n,
               k.chroma_map.max_y);
  };
  for (int i = 0; i < t.width; ++i) columns[i] = upright ? x_tap(i) : y_tap(i);
  for (int j = t.first_row(); j < t.end_row(); ++j) rows[j] = upright ? y_tap(j) : x_tap(j);

  const size_t luma_row = static_cast<size_t>(k.luma.width);
  const size_t chroma_row = static_cast<size_t>(k.chroma.width) * 2;
  const PlaneAxes luma{k.luma.data, upright ? 1 : luma_row, upright ? luma_row : 1};
  const PlaneAxes chroma{k.chroma.data, upright ? 2 : chroma_row, upright ? chroma_row : 2};

  int first = 0, end = 0;  // the columns whose footprints are inside
  inside_span(columns, first, end);
  Lines lines;
  const ColourTables& colours = colour_tables();
  int luma_lo = 0, luma_hi = -1, chroma_lo = 0, chroma_hi = -1;  // texel indices the columns read
  if (first < end) {
    const Tap &a = columns[first], &b = columns[end - 1];
    luma_lo = std::min(a.luma, b.luma), luma_hi = std::max(a.luma, b.luma) + 1;
    chroma_lo = std::min(a.chroma, b.chroma), chroma_hi = std::max(a.chroma, b.chroma) + 1;
    lines.luma.resize(static_cast<size_t>(luma_hi) + 1);
    lines.chroma.resize(static_cast<size_t>(chroma_hi) + 1);
  }
  for (int j = t.first_row(); j < t.end_row(); ++j) {
    if (!rows[j].inside || first >= end) {
      fill_by_runs(runs, t, 0, t.width, j, j + 1);
      continue;
    }
    fill_by_runs(runs, t, 0, first, j, j + 1);
    lines.blend(luma, chroma, rows[j], luma_lo, luma_hi, chroma_lo, chroma_hi);
    uint32_t* out = reinterpret_cast<uint32_t*>(t.color + static_cast<size_t>(j) * t.width * 4);
    for (int i = first; i < end; ++i) out[i] = lines.shade(columns[i], colours);
    fill_by_runs(runs, t, end, t.width, j, j + 1);
  }
}

}  // namespace snowy::raster::detail
