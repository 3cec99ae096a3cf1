#pragma once
// The camera background's kernels over a separable display transform (luminance/chrominance
// planes, RGBA pictures): where each group of eight pixels along the target meets the picture
// (picks, weights, a base to load from) and where each target row or column across meets it. The
// vector code that consumes them lives in background_rect.cpp, built for every instruction set;
// this is the data it shares.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/render/raster_shaders.h"
#include "platform/render/rasterizer.h"

namespace snowy::raster::detail {

// Columns [i0, i1) of rows [j0, j1) by the triangle path's runs.
template <class Runs>
void fill_by_runs(Runs& runs, const Target& t, int i0, int i1, int j0, int j1) {
  if (i0 >= i1) return;
  for (int j = j0; j < j1; ++j)
    runs.fill(t.color + (static_cast<size_t>(j) * t.width + i0) * 4, i0, j, i1 - i0);
}

// A separable display transform: each axis of the picture follows one axis of the target. The
// positions on the picture's x axis step along `along` (target columns when upright, rows when
// turned a quarter), those on its y axis along the other target axis.
struct Separable {
  bool upright = false;
  int64_t x0 = 0, x_step = 0, y0 = 0, y_step = 0;
};

inline std::optional<Separable> separable(const TexelMap& m) {
  const bool upright = m.x_per_y == 0 && m.y_per_x == 0;
  const bool turned = m.x_per_x == 0 && m.y_per_y == 0;
  if (upright == turned) return std::nullopt;  // neither, or a picture of one texel
  if (upright) return Separable{true, m.x0, m.x_per_x, m.y0, m.y_per_y};
  return Separable{false, m.x0, m.x_per_y, m.y0, m.y_per_x};
}

constexpr uint8_t kZeroPick = 0x80;  // a byte-shuffle index that gives a zero byte

// Luminance and chrominance planes. Eight consecutive pixels along the target axis on which the
// picture's columns change read each footprint row with one 16-byte load from `base`, and byte
// shuffles pick every pixel's two texels as 16-bit pairs, blended with its weights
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
      p[0] = static_cast<uint8_t>(at), p[1] = kZeroPick;
      p[2] = static_cast<uint8_t>(at + texel_bytes), p[3] = kZeroPick;
      if (second_pick) {
        uint8_t* q = second_pick + 4 * k;
        q[0] = static_cast<uint8_t>(at + 1), q[1] = kZeroPick;
        q[2] = static_cast<uint8_t>(at + texel_bytes + 1), q[3] = kZeroPick;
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
};

// RGBA8 pictures. Eight consecutive pixels read eight texels from `base` and the eight after
// them on each footprint row; a permutation picks every pixel's first texel from the former and
// its second from the latter. Builds whose vectors hold four pixels read each half of the group
// alike: four texels from the half's own base and the four after them.
struct RgbaKernel {
  const Sampler& texture;
  const TexelMap& map;
  Separable s;

  struct Along {
    alignas(32) int32_t pick[8];
    alignas(32) int32_t half_pick[8];  // pixels 0 .. 3 from half_base[0], 4 .. 7 from half_base[1]
    alignas(32) uint32_t weights[8];
    int base = 0, half_base[2] = {0, 0};
    bool ok = false;         // every footprint inside the picture, and within eight texels of base
    bool halves_ok = false;  // the same, each half within four texels of its half_base
  };
  struct Across {
    size_t offset = 0;  // the footprints' first row, in bytes
    uint32_t weight = 0;
    bool inside = false;
  };

  // Bases for the group's n-pixel parts (the second load of n texels ends at base + n) and every
  // pixel's pick from its part's base; false where a part spans more than n texels.
  bool fit(const int* index, int n, int32_t* pick, int* base) const {
    for (int part = 0; part < 8 / n; ++part) {
      int low = texture.width;
      for (int q = part * n; q < part * n + n; ++q) low = std::min(low, index[q]);
      base[part] = std::min(low, texture.width - n - 1);
      if (base[part] < 0) return false;
      for (int q = part * n; q < part * n + n; ++q) {
        pick[q] = index[q] - base[part];
        if (pick[q] < 0 || pick[q] > n - 1) return false;
      }
    }
    return true;
  }

  Along along(int64_t k) const {
    Along a;
    int index[8];
    for (int q = 0; q < 8; ++q) {
      const int64_t t = s.x0 + s.x_step * (k + q);
      if (t < 0 || t > map.max_x) return a;
      index[q] = static_cast<int>(t >> kFrac);
      a.weights[q] = weight_of(t);
    }
    a.ok = fit(index, 8, a.pick, &a.base);
    a.halves_ok = fit(index, 4, a.half_pick, a.half_base);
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
};

}  // namespace snowy::raster::detail
