#pragma once
// The rasterizer's shaders: small value types called per pixel with the interpolated texture
// coordinates and light term, or handed a triangle's texture-coordinate plane to fill whole runs
// of pixels at once by fixed-point texel stepping. The triangle walker (rasterizer.cpp) is
// instantiated per shader, so the calls inline.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/render/color.h"
#include "platform/render/texture.h"

namespace snowy::raster::detail {

// Texture coordinates over a triangle drawn without perspective: at the centre of the pixel i
// columns and j rows from the corner of its bounding box, uv = (u, v) + i * per_x + j * per_y.
struct UvPlane {
  double u = 0, v = 0;
  double du_x = 0, dv_x = 0;
  double du_y = 0, dv_y = 0;
};

// Texel positions (texel centres at integers, as sample_bilinear) in fixed point with kFrac
// fraction bits, stepped by integer additions along a run.
constexpr int kFrac = 24;
constexpr int64_t kFracOne = int64_t{1} << kFrac;
constexpr int64_t kFracMask = kFracOne - 1;

// The 8-bit weight (0..256) of the second texel of a footprint, rounded to the nearest 1/256.
inline uint32_t weight_of(int64_t t) {
  return static_cast<uint32_t>(((t & kFracMask) + (kFracOne >> 9)) >> (kFrac - 8));
}

// Clamps a fixed-point texel position to -1 .. size, as sample_bilinear does, and gives the two
// texels of its footprint (clamped to the picture) and the weight of the second.
inline void clamped_footprint(int64_t t, int size, int& i0, int& i1, uint32_t& weight) {
  const int64_t limit = int64_t{size} * kFracOne;
  const int64_t c = (t < -kFracOne ? -kFracOne : (t > limit ? limit : t)) + kFracOne;
  const int i = static_cast<int>(c >> kFrac);  // floor(t) + 1
  weight = weight_of(c);
  i0 = i == 0 ? 0 : (i > size ? size - 1 : i - 1);
  i1 = i >= size ? size - 1 : i;
}

// One plane of a texture in texel space over a triangle's bounding box: the position at pixel
// (i, j) is origin + i * per_x + j * per_y on each axis.
struct TexelMap {
  int64_t x0 = 0, x_per_x = 0, x_per_y = 0;
  int64_t y0 = 0, y_per_x = 0, y_per_y = 0;
  int64_t max_x = 0, max_y = 0;  // the last positions whose 2 x 2 footprint is inside

  // Empty when a position in the box lies beyond a million texels (or is not finite): such
  // triangles take the pixel-by-pixel path, which clamps every pixel.
  static std::optional<TexelMap> of(const UvPlane& p, const Sampler& s, int columns, int rows) {
    const double w = s.width, h = s.height;
    const double x = p.u * w - 0.5, xx = p.du_x * w, xy = p.du_y * w;
    const double y = (1.0 - p.v) * h - 0.5, yx = -p.dv_x * h, yy = -p.dv_y * h;
    constexpr double kReach = 1e6;
    const bool near = std::fabs(x) < kReach && std::fabs(y) < kReach &&
                      std::fabs(xx) * columns < kReach && std::fabs(xy) * rows < kReach &&
                      std::fabs(yx) * columns < kReach && std::fabs(yy) * rows < kReach;
    if (!near) return std::nullopt;
    // Rounded by hand: the library's rounding is a call without SSE4.1, and this runs per
    // triangle.
    auto fixed = [](double t) {
      const double f = t * kFracOne;
      return f >= 0 ? static_cast<int64_t>(f + 0.5) : -static_cast<int64_t>(0.5 - f);
    };
    TexelMap m;
    m.x0 = fixed(x), m.x_per_x = fixed(xx), m.x_per_y = fixed(xy);
    m.y0 = fixed(y), m.y_per_x = fixed(yx), m.y_per_y = fixed(yy);
    m.max_x = int64_t{s.width - 1} * kFracOne - 1;
    m.max_y = int64_t{s.height - 1} * kFracOne - 1;
    return m;
  }

  // The least and greatest positions on each axis over the pixels of a columns x rows box: its
  // image is a parallelogram, so its corners'.
  struct Reach {
    int64_t x_lo, x_hi, y_lo, y_hi;
  };
  Reach reach(int columns, int rows) const {
    const int64_t xa = x_per_x * (columns - 1), xb = x_per_y * (rows - 1);
    const int64_t ya = y_per_x * (columns - 1), yb = y_per_y * (rows - 1);
    auto low = [](int64_t a, int64_t b) { return (a < 0 ? a : 0) + (b < 0 ? b : 0); };
    auto high = [](int64_t a, int64_t b) { return (a > 0 ? a : 0) + (b > 0 ? b : 0); };
    return {x0 + low(xa, xb), x0 + high(xa, xb), y0 + low(ya, yb), y0 + high(ya, yb)};
  }
  // True when every pixel of the box keeps its 2 x 2 footprint inside the picture, with
  // `spare_rows` more rows below it.
  bool inside(const Reach& r, int spare_rows = 0) const {
    return r.x_lo >= 0 && r.x_hi <= max_x && r.y_lo >= 0 && r.y_hi <= max_y - spare_rows * kFracOne;
  }

  // The positions at pixel (i, j) (exactly those start gives).
  void at(int i, int j, int64_t& tx, int64_t& ty) const {
    tx = x0 + x_per_x * i + x_per_y * j;
    ty = y0 + y_per_x * i + y_per_y * j;
  }

  // The positions at pixel (i, j); true when the run of n pixels from there keeps every 2 x 2
  // footprint inside the picture (the run is a straight line, so its ends decide).
  bool start(int i, int j, int n, int64_t& tx, int64_t& ty) const {
    tx = x0 + x_per_x * i + x_per_y * j;
    ty = y0 + y_per_x * i + y_per_y * j;
    const int64_t ex = tx + x_per_x * (n - 1), ey = ty + y_per_x * (n - 1);
    return tx >= 0 && ex >= 0 && ty >= 0 && ey >= 0 && tx <= max_x && ex <= max_x && ty <= max_y &&
           ey <= max_y;
  }

  // The pixels k (first <= k <= last) of a run of n from positions (tx, ty) whose footprints are
  // inside the picture; first > last when there are none. A run along the picture's edge (a
  // full-screen quad whose coordinates reach 0 and 1) thus clamps only its end pixels.
  void inside_span(int64_t tx, int64_t ty, int n, int& first, int& last) const {
    int64_t a = 0, b = n - 1;
    narrow(tx, x_per_x, max_x, a, b);
    narrow(ty, y_per_x, max_y, a, b);
    first = static_cast<int>(a), last = static_cast<int>(b);
    if (first > last) first = n, last = n - 1;
  }

 private:
  // Narrows [a, b] to the k with 0 <= t + k * step <= limit.
  static void narrow(int64_t t, int64_t step, int64_t limit, int64_t& a, int64_t& b) {
    auto floor_div = [](int64_t p, int64_t q) {  // q > 0
      return p >= 0 ? p / q : -((-p + q - 1) / q);
    };
    if (step == 0) {
      if (t < 0 || t > limit) a = b + 1;
      return;
    }
    // Lowest and highest k on the line: with step > 0, k >= -t / step and k <= (limit - t) / step.
    int64_t lo, hi;
    if (step > 0) {
      lo = -floor_div(t, step);  // ceil(-t / step)
      hi = floor_div(limit - t, step);
    } else {
      lo = -floor_div(limit - t, -step);  // ceil((t - limit) / -step)
      hi = floor_div(t, -step);
    }
    a = std::max(a, lo), b = std::min(b, hi);
  }
};

// Consecutive rows of a triangle's box with their covered runs, handed to a shade at once so
// that its vector path can pack the pixels of short runs into full groups.
struct RowBlock {
  static constexpr int kRows = 64;
  struct Run {
    int lo, n;  // the pixels lo .. lo + n - 1 of the row (n may be 0)
  };
  Run runs[kRows];
  int count = 0;           // rows held
  int first = 0;           // the box row of runs[0]
  uint8_t* out = nullptr;  // the target pixel of the box's column 0 on row `first`
  size_t stride = 0;       // bytes per target row
};

struct UnlitShade {
  Sampler texture;
  Color tint;
  Color operator()(float u, float v, float) const {
    if (!texture.valid()) return tint;
    return sample_color(texture, u, v) * tint;
  }
};

struct StandardShade {
  Sampler texture;
  Color tint;
  Color ambient, light;
  bool emission = false;
  Color emission_color;
  Sampler emission_map;

  // The colour before emission: (texture x tint) lit by ambient + light x diffuse, alpha unlit.
  // RGBA8 textures are sampled straight to bytes (within a step of a byte of the float sample).
  Color lit(float u, float v, float diffuse) const {
    Color c = tint;
    if (texture.valid()) {
      if (texture.channels == 4) {
        const uint32_t p = sample_bilinear_rgba8_packed(texture, u, v);
        constexpr float k = 1.0f / 255.0f;
        c = Color{(p & 0xFF) * k, ((p >> 8) & 0xFF) * k, ((p >> 16) & 0xFF) * k, (p >> 24) * k} *
            tint;
      } else {
        c = sample_color(texture, u, v) * tint;
      }
    }
    return {c.r * (ambient.r + light.r * diffuse), c.g * (ambient.g + light.g * diffuse),
            c.b * (ambient.b + light.b * diffuse), c.a};
  }

  // True when the colour depends on the light term alone.
  bool flat() const { return !texture.valid() && !(emission && emission_map.valid()); }

  Rgba operator()(float u, float v, float diffuse) const {
    Color out = lit(u, v, diffuse);
    if (emission) {
      Color e =
          emission_map.valid() ? sample_color(emission_map, u, v) * emission_color : emission_color;
      out.r += e.r;
      out.g += e.g;
      out.b += e.b;
    }
    return to_bytes(out);
  }

  // Color::to_rgba, four channels at once where SSE is there.
  static Rgba to_bytes(const Color& c) {
#if defined(__SSE2__)
    __m128 v = _mm_set_ps(c.a, c.b, c.g, c.r);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));  // NaN becomes 0
    const __m128i i =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i w = _mm_packs_epi32(i, i);
    const uint32_t p = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
    return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
#else
    return c.to_rgba();
#endif
  }
};

// The bilinear blend of two horizontally adjacent RGBA8 texels on a row and the two below them
// (weights as blend_rgba8, whose bytes this gives exactly), as a packed pixel.
inline uint32_t blend_adjacent_rgba8(const Sampler& s, int x0, int y0, uint32_t wx, uint32_t wy) {
#if defined(__SSE2__)
  const uint8_t* top = s.data + (static_cast<size_t>(y0) * s.width + x0) * 4;
  const uint8_t* bottom = top + static_cast<size_t>(s.width) * 4;
  const __m128i zero = _mm_setzero_si128();
  // Eight 16-bit lanes: the left texel's r, g, b, a, then the right one's.
  const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
  const __m128i b =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
  // Columns: at most 255 * 256 + 128, which fits an unsigned 16-bit lane.
  __m128i column = _mm_add_epi16(_mm_mullo_epi16(t, _mm_set1_epi16(static_cast<short>(256 - wy))),
                                 _mm_mullo_epi16(b, _mm_set1_epi16(static_cast<short>(wy))));
  column = _mm_srli_epi16(_mm_add_epi16(column, _mm_set1_epi16(128)), 8);
  // Pairs (left, right) per channel, blended by one multiply-add into 32-bit lanes.
  const __m128i pairs = _mm_unpacklo_epi16(column, _mm_srli_si128(column, 8));
  __m128i mix = _mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>((wx << 16) | (256 - wx))));
  mix = _mm_srli_epi32(_mm_add_epi32(mix, _mm_set1_epi32(128)), 8);
  mix = _mm_packs_epi32(mix, mix);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mix, mix)));
#else
  return blend_rgba8(s, x0, x0 + 1, y0, y0 + 1, wx, wy);
#endif
}

// Whether the shaders take their vector paths: unless SNOWY_SCALAR asks for the scalar twins or
// they are switched off (as tests do to compare them with the scalar paths, byte for byte).
bool vector_paths();
void set_vector_paths(bool on);

// The vector paths (raster_shaders.cpp) are built for every instruction set and chosen at run
// time; the arithmetic is the scalar paths', lane for lane, so the bytes are the same.

// Widths, heights and byte counts for which 16.16 positions and 32-bit offsets fit.
inline bool fits_32bit_lanes(const Sampler& s) {
  return s.width < 32768 && s.height < 32768 &&
         int64_t{s.width} * s.height * s.channels < (int64_t{1} << 31);
}

// Pixels of a triangle's runs waiting for the vector path. The runs of a fine mesh are a few
// pixels long, so groups of eight are packed across rows rather than started at every run; the
// texels are read while queueing (plain loads: gathers are microcoded and slow on some
// processors), and the vector path does the arithmetic of BackgroundYuvShade::Runs lane for lane.
struct YuvBatch {
  static constexpr int kSize = 8;
  // Per pixel: the luminance footprint (top left, top right, bottom left, bottom right bytes),
  // the chrominance rows (cb0 cr0 cb1 cr1 each), and the weights of weight_of, x | y << 16.
  alignas(32) uint32_t luma[kSize], chroma_top[kSize], chroma_bottom[kSize];
  alignas(32) uint32_t luma_weights[kSize], chroma_weights[kSize];
  uint8_t* out[kSize];
  int count = 0;
};

// Texel positions over a whole triangle's box relative to the texel of one of its pixels fit
// 32-bit lanes when the box spans fewer than this many texels.
constexpr int64_t kMaxLaneSpan = 64 * kFracOne;
inline bool fits_lanes(const TexelMap::Reach& r) {
  return r.x_hi - r.x_lo < kMaxLaneSpan && r.y_hi - r.y_lo < kMaxLaneSpan;
}

// The camera image's vector paths in the build chosen for the processor, looked up once per
// triangle (the look-up is a call into Highway's library, too dear for every run of pixels).
struct RasterKernels {
  // Shades the batch's pixels and empties it.
  void (*shade_yuv_batch)(YuvBatch& batch);
  // The leading vectors of pixels of a run inside both planes of a luminance/chrominance picture
  // (positions and steps as BackgroundYuvShade::Runs); returns how many it shaded.
  int (*yuv_run)(const Sampler& luma, const Sampler& chroma, uint8_t* out, int n, int64_t lx,
                 int64_t ly, int64_t cx, int64_t cy, int64_t lsx, int64_t lsy, int64_t csx,
                 int64_t csy);
  // The leading vectors of pixels of an RGBA8 picture's run whose footprints all lie inside it
  // (see BackgroundRgbaShade::Runs::inside); returns how many it shaded.
  int (*blend_rgba_run)(const Sampler& s, uint8_t* out, int n, int64_t tx, int64_t ty, int64_t sx,
                        int64_t sy);
  // The pixels of a block of rows of an RGBA8 picture's triangle whose box samples inside the
  // picture (TexelMap::inside, fits_lanes), packed a vector to a group across rows; false, with
  // nothing drawn, where the chosen build has no vectors.
  bool (*blend_rgba_rows)(const Sampler& s, const TexelMap& map, const RowBlock& block);
  // The same for luminance/chrominance planes, whose luminance footprints also stay above the
  // picture's last row (each texel pair is read as four bytes).
  bool (*yuv_rows)(const Sampler& luma, const Sampler& chroma, const TexelMap& luma_map,
                   const TexelMap& chroma_map, const RowBlock& block);
};
const RasterKernels& raster_kernels();

// The camera image: bytes in, bytes out (see sample_bilinear_bytes).
struct BackgroundRgbaShade {
  Sampler texture;

  // Fills runs of a triangle, stepping fixed-point texel positions: no float work per pixel.
  struct Runs {
    const Sampler* texture;
    TexelMap map;
    bool vector = false;      // the vector paths are on and the picture fits their 32-bit lanes
    bool all_inside = false;  // every footprint of the triangle's box lies inside the picture
    bool packed = false;      // the vector path packs whole blocks of rows (fill_rows)
    const RasterKernels* kernels = nullptr;  // where `vector`

    void fill_rows(const RowBlock& block) const {
      if (packed && kernels->blend_rgba_rows(*texture, map, block)) return;
      for (int k = 0; k < block.count; ++k) {
        const RowBlock::Run& run = block.runs[k];
        if (run.n > 0)
          fill(block.out + k * block.stride + 4 * run.lo, run.lo, block.first + k, run.n);
      }
    }

    void fill(uint8_t* out, int i, int j, int n) const {
      int64_t tx, ty;
      const int64_t sx = map.x_per_x, sy = map.y_per_x;
      if (all_inside) {
        map.at(i, j, tx, ty);
        inside(out, n, tx, ty);
        return;
      }
      if (map.start(i, j, n, tx, ty)) {
        inside(out, n, tx, ty);
        return;
      }
      int first, last;
      map.inside_span(tx, ty, n, first, last);
      clamped(out, first, tx, ty);
      const int middle = last - first + 1;
      if (middle > 0) {
        inside(out + 4 * first, middle, tx + sx * first, ty + sy * first);
        clamped(out + 4 * (last + 1), n - last - 1, tx + sx * (last + 1), ty + sy * (last + 1));
      }
    }
    // Pixels whose footprints lie inside the picture.
    void inside(uint8_t* out, int n, int64_t tx, int64_t ty) const {
      const Sampler& s = *texture;
      const int64_t sx = map.x_per_x, sy = map.y_per_x;
      if (vector) {
        const int done = kernels->blend_rgba_run(s, out, n, tx, ty, sx, sy);
        out += 4 * done, n -= done, tx += sx * done, ty += sy * done;
      }
      for (int k = 0; k < n; ++k, out += 4, tx += sx, ty += sy) {
        const uint32_t p =
            blend_adjacent_rgba8(s, static_cast<int>(tx >> kFrac), static_cast<int>(ty >> kFrac),
                                 weight_of(tx), weight_of(ty));
        std::memcpy(out, &p, 4);
      }
    }
    void clamped(uint8_t* out, int n, int64_t tx, int64_t ty) const {
      const Sampler& s = *texture;
      const int64_t sx = map.x_per_x, sy = map.y_per_x;
      for (int k = 0; k < n; ++k, out += 4, tx += sx, ty += sy) {
        int x0, x1, y0, y1;
        uint32_t wx, wy;
        clamped_footprint(tx, s.width, x0, x1, wx);
        clamped_footprint(ty, s.height, y0, y1, wy);
        const uint32_t p = blend_rgba8(s, x0, x1, y0, y1, wx, wy);
        std::memcpy(out, &p, 4);
      }
    }
  };

  std::optional<Runs> runs(const UvPlane& plane, int columns, int rows) const {
    if (!texture.valid() || texture.channels != 4) return std::nullopt;
    const auto map = TexelMap::of(plane, texture, columns, rows);
    if (!map) return std::nullopt;
    Runs r{&texture, *map};
    const TexelMap::Reach reach = map->reach(columns, rows);
    r.all_inside = map->inside(reach);
    r.vector = vector_paths() && fits_32bit_lanes(texture);
    r.packed = r.vector && r.all_inside && fits_lanes(reach);
    if (r.vector) r.kernels = &raster_kernels();
    return r;
  }

  Rgba operator()(float u, float v, float) const {
    if (!texture.valid()) return {0, 0, 0, 255};
    uint8_t t[4] = {0, 0, 0, 255};
    switch (texture.channels) {
      case 4: {
        const uint32_t p = sample_bilinear_rgba8_packed(texture, u, v);
        return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
      }
      case 2:
        sample_bilinear_bytes<2>(texture, u, v, t);
        break;
      default:
        sample_bilinear_bytes<1>(texture, u, v, t);
        break;
    }
    return {t[0], t[1], t[2], t[3]};
  }
};

// BT.601 full range: luminance 0..255, chrominance centred on 128, in 16.16 fixed point.
struct BackgroundYuvShade {
  Sampler luma;
  Sampler chroma;  // Cb in the first channel, Cr in the second
  static uint8_t clamp_byte(int v) {
    v = (v + 32768) >> 16;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  // The colour of a luminance and a chrominance sample as a packed RGBA8 pixel.
  static uint32_t to_rgba(int y, int cb, int cr) {
    const int yy = y << 16;
    cb -= 128, cr -= 128;
    constexpr int kRv = 91881, kGu = 22554, kGv = 46802, kBu = 116130;  // x 65536
    return uint32_t{clamp_byte(yy + kRv * cr)} |
           uint32_t{clamp_byte(yy - kGu * cb - kGv * cr)} << 8 |
           uint32_t{clamp_byte(yy + kBu * cb)} << 16 | 0xFF000000u;
  }

  // Runs of a triangle: fixed-point positions on both planes (they differ in size), and the
  // arithmetic of sample_bilinear_bytes, so the bytes equal the pixel-by-pixel path's.
  struct Runs {
    const BackgroundYuvShade* shade;
    TexelMap luma_map, chroma_map;
    bool all_inside = false;  // every footprint of the triangle's box lies inside both planes
    bool vector = false;      // the vector paths are on and the planes fit their 32-bit lanes
    bool packed = false;      // the vector path packs whole blocks of rows (fill_rows)
    const RasterKernels* kernels = nullptr;  // where `vector`
    YuvBatch batch;

    // Queues a run whose footprints are all inside both planes, shading every full group; a
    // run's own vectors of pixels go straight to the vector path.
    void queue(uint8_t* out, int n, int64_t lx, int64_t ly, int64_t cx, int64_t cy) {
      const Sampler& ls = shade->luma;
      const Sampler& cs = shade->chroma;
      const size_t luma_stride = static_cast<size_t>(ls.width);
      const size_t chroma_stride = static_cast<size_t>(cs.width) * 2;
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
      if (n >= YuvBatch::kSize) {
        const int done = kernels->yuv_run(ls, cs, out, n, lx, ly, cx, cy, lsx, lsy, csx, csy);
        out += 4 * done, n -= done;
        lx += lsx * done, ly += lsy * done, cx += csx * done, cy += csy * done;
      }
      int count = batch.count;  // in a register: the stores below may alias the batch
      for (int k = 0; k < n; ++k, out += 4, lx += lsx, ly += lsy, cx += csx, cy += csy) {
        const uint8_t* l = ls.data + static_cast<size_t>(ly >> kFrac) * luma_stride +
                           static_cast<size_t>(lx >> kFrac);
        const uint8_t* c = cs.data + static_cast<size_t>(cy >> kFrac) * chroma_stride +
                           2 * static_cast<size_t>(cx >> kFrac);
        batch.luma[count] = load_pair(l) | load_pair(l + luma_stride) << 16;
        std::memcpy(&batch.chroma_top[count], c, 4);
        std::memcpy(&batch.chroma_bottom[count], c + chroma_stride, 4);
        batch.luma_weights[count] = weight_of(lx) | weight_of(ly) << 16;
        batch.chroma_weights[count] = weight_of(cx) | weight_of(cy) << 16;
        batch.out[count] = out;
        if (++count == YuvBatch::kSize) {
          batch.count = count;
          kernels->shade_yuv_batch(batch);
          count = 0;
        }
      }
      batch.count = count;
    }
    static uint32_t load_pair(const uint8_t* p) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }

    // Shades the pixels still waiting; called once the triangle's runs are all filled.
    void finish() {
      if (batch.count > 0) kernels->shade_yuv_batch(batch);
    }

    // Rows blended first without rounding, then the columns, rounded once.
    static int blend_luma(const uint8_t* r0, const uint8_t* r1, int x0, int x1, uint32_t wx,
                          uint32_t wy) {
      const uint32_t top = r0[x0] * (256 - wx) + r0[x1] * wx;
      const uint32_t bottom = r1[x0] * (256 - wx) + r1[x1] * wx;
      return static_cast<int>((top * (256 - wy) + bottom * wy + 32768) >> 16);
    }
    // Cb and Cr at once, each in a 32-bit lane (at most 255 * 65536 + 32768, so no carry).
    static uint64_t texel_lanes(const uint8_t* p) { return p[0] | uint64_t{p[1]} << 32; }
    static void blend_chroma(const uint8_t* r0, const uint8_t* r1, int x0, int x1, uint32_t wx,
                             uint32_t wy, int& cb, int& cr) {
      const uint64_t top = texel_lanes(r0 + 2 * x0) * (256 - wx) + texel_lanes(r0 + 2 * x1) * wx;
      const uint64_t bottom = texel_lanes(r1 + 2 * x0) * (256 - wx) + texel_lanes(r1 + 2 * x1) * wx;
      const uint64_t mix = top * (256 - wy) + bottom * wy + 0x0000800000008000ull;
      cb = static_cast<int>((mix >> 16) & 0xFF);
      cr = static_cast<int>((mix >> 48) & 0xFF);
    }

    void fill_rows(const RowBlock& block) {
      if (packed && kernels->yuv_rows(shade->luma, shade->chroma, luma_map, chroma_map, block))
        return;
      for (int k = 0; k < block.count; ++k) {
        const RowBlock::Run& run = block.runs[k];
        if (run.n > 0)
          fill(block.out + k * block.stride + 4 * run.lo, run.lo, block.first + k, run.n);
      }
    }

    void fill(uint8_t* out, int i, int j, int n) {
      int64_t lx, ly, cx, cy;
      if (all_inside) {
        luma_map.at(i, j, lx, ly);
        chroma_map.at(i, j, cx, cy);
        inside(out, n, lx, ly, cx, cy);
        return;
      }
      const bool luma_inside = luma_map.start(i, j, n, lx, ly);
      const bool chroma_inside = chroma_map.start(i, j, n, cx, cy);
      if (luma_inside && chroma_inside) {
        inside(out, n, lx, ly, cx, cy);
        return;
      }
      // The pixels whose footprints are inside both planes, and the clamped ones at the ends.
      int first, last, chroma_first, chroma_last;
      luma_map.inside_span(lx, ly, n, first, last);
      chroma_map.inside_span(cx, cy, n, chroma_first, chroma_last);
      first = std::max(first, chroma_first), last = std::min(last, chroma_last);
      if (first > last) first = n, last = n - 1;
      clamped(out, first, lx, ly, cx, cy);
      if (last < first) return;
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
      inside(out + 4 * first, last - first + 1, lx + lsx * first, ly + lsy * first,
             cx + csx * first, cy + csy * first);
      const int after = last + 1;
      clamped(out + 4 * after, n - after, lx + lsx * after, ly + lsy * after, cx + csx * after,
              cy + csy * after);
    }

    // Pixels whose footprints lie inside both planes.
    void inside(uint8_t* out, int n, int64_t lx, int64_t ly, int64_t cx, int64_t cy) {
      if (vector) {
        queue(out, n, lx, ly, cx, cy);
        return;
      }
      const Sampler& ls = shade->luma;
      const Sampler& cs = shade->chroma;
      const size_t luma_stride = static_cast<size_t>(ls.width);
      const size_t chroma_stride = static_cast<size_t>(cs.width) * 2;
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
      for (int k = 0; k < n; ++k, out += 4, lx += lsx, ly += lsy, cx += csx, cy += csy) {
        const int x = static_cast<int>(lx >> kFrac), cxi = static_cast<int>(cx >> kFrac);
        const uint8_t* l0 = ls.data + static_cast<size_t>(ly >> kFrac) * luma_stride;
        const uint8_t* c0 = cs.data + static_cast<size_t>(cy >> kFrac) * chroma_stride;
        const int y = blend_luma(l0, l0 + luma_stride, x, x + 1, weight_of(lx), weight_of(ly));
        int cb, cr;
        blend_chroma(c0, c0 + chroma_stride, cxi, cxi + 1, weight_of(cx), weight_of(cy), cb, cr);
        const uint32_t p = to_rgba(y, cb, cr);
        std::memcpy(out, &p, 4);
      }
    }

    // Pixels with a footprint reaching past an edge of a plane: clamped texel by texel.
    void clamped(uint8_t* out, int n, int64_t lx, int64_t ly, int64_t cx, int64_t cy) const {
      const Sampler& ls = shade->luma;
      const Sampler& cs = shade->chroma;
      const size_t luma_stride = static_cast<size_t>(ls.width);
      const size_t chroma_stride = static_cast<size_t>(cs.width) * 2;
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
      for (int k = 0; k < n; ++k, out += 4, lx += lsx, ly += lsy, cx += csx, cy += csy) {
        int x0, x1, y0, y1;
        uint32_t wx, wy;
        clamped_footprint(lx, ls.width, x0, x1, wx);
        clamped_footprint(ly, ls.height, y0, y1, wy);
        const int y =
            blend_luma(ls.data + y0 * luma_stride, ls.data + y1 * luma_stride, x0, x1, wx, wy);
        clamped_footprint(cx, cs.width, x0, x1, wx);
        clamped_footprint(cy, cs.height, y0, y1, wy);
        int cb, cr;
        blend_chroma(cs.data + y0 * chroma_stride, cs.data + y1 * chroma_stride, x0, x1, wx, wy, cb,
                     cr);
        const uint32_t p = to_rgba(y, cb, cr);
        std::memcpy(out, &p, 4);
      }
    }
  };

  // Runs need one luminance channel and interleaved chrominance; other layouts go pixel by pixel.
  std::optional<Runs> runs(const UvPlane& plane, int columns, int rows) const {
    if (!luma.valid() || luma.channels != 1 || !chroma.valid() || chroma.channels != 2)
      return std::nullopt;
    const auto luma_map = TexelMap::of(plane, luma, columns, rows);
    const auto chroma_map = TexelMap::of(plane, chroma, columns, rows);
    if (!luma_map || !chroma_map) return std::nullopt;
    Runs r;  // the batch's lanes are left unset: they are written before they are read
    r.shade = this, r.luma_map = *luma_map, r.chroma_map = *chroma_map;
    const TexelMap::Reach luma_reach = luma_map->reach(columns, rows);
    const TexelMap::Reach chroma_reach = chroma_map->reach(columns, rows);
    r.all_inside = luma_map->inside(luma_reach) && chroma_map->inside(chroma_reach);
    r.vector = vector_paths() && fits_32bit_lanes(luma) && fits_32bit_lanes(chroma);
    r.packed = r.vector && r.all_inside && luma_map->inside(luma_reach, 1) &&
               fits_lanes(luma_reach) && fits_lanes(chroma_reach);
    if (r.vector) r.kernels = &raster_kernels();
    return r;
  }

  Rgba operator()(float u, float v, float) const {
    uint8_t y = 0;
    sample_bilinear_bytes<1>(luma, u, v, &y);
    uint8_t cbcr[2] = {128, 128};
    if (chroma.valid()) {
      if (chroma.channels >= 2)
        sample_bilinear_bytes<2>(chroma, u, v, cbcr);
      else
        sample_bilinear_bytes<1>(chroma, u, v, cbcr);
    }
    const uint32_t p = to_rgba(y, cbcr[0], cbcr[1]);
    return {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), 255};
  }
};

}  // namespace snowy::raster::detail
