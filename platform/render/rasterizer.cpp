#include "platform/render/rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SNOWY_RASTER_AVX2 1
#endif

namespace snowy::raster {
namespace {

// Screen positions are snapped to 1/256 pixel; edge functions are then exact integers, so the
// coverage of two triangles sharing an edge never overlaps and never leaves a gap.
constexpr int kSubBits = 8;
constexpr int64_t kSubOne = int64_t{1} << kSubBits;
constexpr int64_t kSubHalf = kSubOne / 2;
// Triangles are clipped to a band twice the view around it (|x|, |y| <= 2w), which bounds the
// fixed-point coordinates; the pixels outside the target are skipped by the bounding box.
constexpr float kGuard = 2.0f;

// A vertex while being clipped: clip position and the attributes that are interpolated.
struct ClipVertex {
  float x, y, z, w;
  float u, v;
  float light_front, light_back;
};

// A vertex after the perspective divide, ready for the rasterizer. Attributes are divided by w
// so that they interpolate linearly in screen space (perspective correction).
struct ScreenVertex {
  int64_t x, y;  // pixels * kSubOne, y down
  float depth;   // 0 at the near plane .. 1 at the far plane
  float inv_w;
  float u_w, v_w, light_w;
};

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  auto mix = [t](float p, float q) { return p + (q - p) * t; };
  return {mix(a.x, b.x),
          mix(a.y, b.y),
          mix(a.z, b.z),
          mix(a.w, b.w),
          mix(a.u, b.u),
          mix(a.v, b.v),
          mix(a.light_front, b.light_front),
          mix(a.light_back, b.light_back)};
}

// Signed distances to the clip planes; a vertex is inside where all are >= 0.
constexpr int kPlanes = 6;
float plane_distance(const ClipVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.z + v.w;  // near
    case 1:
      return v.w - v.z;  // far
    case 2:
      return kGuard * v.w - v.x;
    case 3:
      return kGuard * v.w + v.x;
    case 4:
      return kGuard * v.w - v.y;
    default:
      return kGuard * v.w + v.y;
  }
}

// True when the vertex lies inside every clip plane (the common case, tested at once).
inline bool inside_all_planes(const ClipVertex& v) {
  const float gw = kGuard * v.w;
  return v.z + v.w >= 0 && v.w - v.z >= 0 && gw - v.x >= 0 && gw + v.x >= 0 && gw - v.y >= 0 &&
         gw + v.y >= 0;
}

// std::llrint (nearest, ties to even), inline: the library function is a call per vertex.
inline int64_t round_to_int64(float v) {
#if defined(__SSE__)
  return _mm_cvtss_si64(_mm_set_ss(v));
#else
  return std::llrint(v);
#endif
}

// Sutherland-Hodgman against every plane that some vertex lies outside of. A triangle gains at
// most one vertex per plane, so 3 + 6 fit in the buffers.
constexpr int kMaxPolygon = 16;
int clip_polygon(ClipVertex* poly, int count, ClipVertex* scratch) {
  for (int plane = 0; plane < kPlanes && count > 0; ++plane) {
    bool any_out = false;
    for (int i = 0; i < count; ++i) any_out |= plane_distance(poly[i], plane) < 0;
    if (!any_out) continue;
    int out = 0;
    for (int i = 0; i < count; ++i) {
      const ClipVertex& a = poly[i];
      const ClipVertex& b = poly[(i + 1) % count];
      float da = plane_distance(a, plane), db = plane_distance(b, plane);
      if (da >= 0) scratch[out++] = a;
      if ((da >= 0) != (db >= 0)) scratch[out++] = lerp(a, b, da / (da - db));
    }
    std::copy(scratch, scratch + out, poly);
    count = out;
  }
  return count;
}

// Shaders that compute bytes directly hand them over as they are.
inline void write_pixel(uint8_t* p, const Rgba& c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

inline void write_pixel(uint8_t* p, const Color& c) {
  p[0] = Color::to_byte(c.r);
  p[1] = Color::to_byte(c.g);
  p[2] = Color::to_byte(c.b);
  p[3] = Color::to_byte(c.a);
}

// Ownership of pixel centres lying exactly on an edge: antisymmetric in the edge direction, so
// of two triangles sharing an edge (traversed in opposite directions) exactly one owns it.
inline int64_t edge_bias(const ScreenVertex& a, const ScreenVertex& b) {
  int64_t dx = b.x - a.x, dy = b.y - a.y;
  return (dy > 0 || (dy == 0 && dx < 0)) ? 0 : -1;
}

// Narrows [lo, hi] (pixel offsets from the row's first pixel) to the pixels of the row that all
// three edge functions cover (values `row` at offset 0, `step_x` per pixel). A triangle covers
// one run per row, so a walk in from each end finds it, without a division.
template <class Edge>
void covered_run(const Edge& e0, const Edge& e1, const Edge& e2, int& lo, int& hi) {
  int64_t a0 = e0.row, a1 = e1.row, a2 = e2.row;
  while (lo <= hi && (a0 | a1 | a2) < 0) a0 += e0.step_x, a1 += e1.step_x, a2 += e2.step_x, ++lo;
  if (lo > hi) return;
  int64_t b0 = e0.row + e0.step_x * hi, b1 = e1.row + e1.step_x * hi, b2 = e2.row + e2.step_x * hi;
  while (hi > lo && (b0 | b1 | b2) < 0) b0 -= e0.step_x, b1 -= e1.step_x, b2 -= e2.step_x, --hi;
}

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

  // The positions at pixel (i, j); true when the run of n pixels from there keeps every 2 x 2
  // footprint inside the picture (the run is a straight line, so its ends decide).
  bool start(int i, int j, int n, int64_t& tx, int64_t& ty) const {
    tx = x0 + x_per_x * i + x_per_y * j;
    ty = y0 + y_per_x * i + y_per_y * j;
    const int64_t ex = tx + x_per_x * (n - 1), ey = ty + y_per_x * (n - 1);
    return tx >= 0 && ex >= 0 && ty >= 0 && ey >= 0 && tx <= max_x && ex <= max_x && ty <= max_y &&
           ey <= max_y;
  }
};

template <class Shade>
void raster_triangle(const Target& target, ScreenVertex p0, ScreenVertex p1, ScreenVertex p2,
                     const Shade& shade) {
  int64_t area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (area == 0) return;
  if (area < 0) {
    std::swap(p1, p2);
    area = -area;
  }

  // Pixels whose centres may be covered, clamped to the target.
  auto lo = [](int64_t v) { return static_cast<int>((v - kSubHalf + kSubOne - 1) >> kSubBits); };
  auto hi = [](int64_t v) { return static_cast<int>((v - kSubHalf) >> kSubBits); };
  const int min_x = std::max(0, lo(std::min({p0.x, p1.x, p2.x})));
  const int max_x = std::min(target.width - 1, hi(std::max({p0.x, p1.x, p2.x})));
  const int min_y = std::max(0, lo(std::min({p0.y, p1.y, p2.y})));
  const int max_y = std::min(target.height - 1, hi(std::max({p0.y, p1.y, p2.y})));
  if (min_x > max_x || min_y > max_y) return;

  // Edge function of edge a->b at point q: (b - a) x (q - a); >= 0 inside for area > 0.
  struct Edge {
    int64_t step_x, step_y, row;
  };
  const int64_t qx = int64_t{min_x} * kSubOne + kSubHalf, qy = int64_t{min_y} * kSubOne + kSubHalf;
  auto make_edge = [&](const ScreenVertex& a, const ScreenVertex& b) {
    Edge e;
    e.step_x = -(b.y - a.y) * kSubOne;
    e.step_y = (b.x - a.x) * kSubOne;
    e.row = (b.x - a.x) * (qy - a.y) - (b.y - a.y) * (qx - a.x) + edge_bias(a, b);
    return e;
  };
  Edge e0 = make_edge(p1, p2), e1 = make_edge(p2, p0), e2 = make_edge(p0, p1);

  // Attributes as planes over the barycentric weights of p1 (f1) and p2 (f2).
  const float inv_area = 1.0f / static_cast<float>(area);
  // The bias makes the edge values one below the true ones for edges that do not own their
  // ties; that is 1 / area of a weight and is not worth undoing.
  const float dz1 = p1.depth - p0.depth, dz2 = p2.depth - p0.depth;
  const float dw1 = p1.inv_w - p0.inv_w, dw2 = p2.inv_w - p0.inv_w;
  const float du1 = p1.u_w - p0.u_w, du2 = p2.u_w - p0.u_w;
  const float dv1 = p1.v_w - p0.v_w, dv2 = p2.v_w - p0.v_w;
  const float dl1 = p1.light_w - p0.light_w, dl2 = p2.light_w - p0.light_w;

  // Along a row the attributes change by a constant step per pixel; each row starts from its
  // exact value, and the steps add up in double precision, so long rows do not drift.
  const double step1 = static_cast<double>(e1.step_x) * inv_area;
  const double step2 = static_cast<double>(e2.step_x) * inv_area;
  const double sz = step1 * dz1 + step2 * dz2, sw = step1 * dw1 + step2 * dw2;
  const double su = step1 * du1 + step2 * du2, sv = step1 * dv1 + step2 * dv2;
  const double sl = step1 * dl1 + step2 * dl2;
  // Equal 1/w at the corners (an orthographic view): no division per pixel.
  const bool affine = dw1 == 0 && dw2 == 0;
  const float affine_w = 1.0f / p0.inv_w;

  // Affine texture coordinates without depth test: shaders that fill a run of pixels at once
  // get the texture-coordinate plane of the triangle once and then each row's covered run.
  if constexpr (requires { shade.runs(UvPlane{}, 0, 0); }) {
    if (affine && !target.depth) {
      // uv at the centre of pixel (min_x + i, min_y + j) is origin + i * per_x + j * per_y.
      auto plane_of = [&](double a0, double a1, double a2) {
        const double k1 = a1 * inv_area * affine_w, k2 = a2 * inv_area * affine_w;
        return std::array<double, 3>{
            a0 * affine_w + static_cast<double>(e1.row) * k1 + static_cast<double>(e2.row) * k2,
            static_cast<double>(e1.step_x) * k1 + static_cast<double>(e2.step_x) * k2,
            static_cast<double>(e1.step_y) * k1 + static_cast<double>(e2.step_y) * k2};
      };
      const auto pu = plane_of(p0.u_w, du1, du2), pv = plane_of(p0.v_w, dv1, dv2);
      const UvPlane plane{pu[0], pv[0], pu[1], pv[1], pu[2], pv[2]};
      if (auto runs = shade.runs(plane, max_x - min_x + 1, max_y - min_y + 1)) {
        for (int y = min_y; y <= max_y; ++y) {
          int lo = 0, hi = max_x - min_x;
          covered_run(e0, e1, e2, lo, hi);
          if (lo <= hi) {
            uint8_t* out = target.color + (static_cast<size_t>(y) * target.width + min_x + lo) * 4;
            runs->fill(out, lo, y - min_y, hi - lo + 1);
          }
          e0.row += e0.step_y;
          e1.row += e1.step_y;
          e2.row += e2.step_y;
        }
        // Shades that queue pixels for wider groups write the last ones now.
        if constexpr (requires { runs->finish(); }) runs->finish();
        return;
      }
    }
  }

  for (int y = min_y; y <= max_y; ++y) {
    int64_t w0 = e0.row, w1 = e1.row, w2 = e2.row;
    const double f1 = static_cast<double>(w1) * inv_area, f2 = static_cast<double>(w2) * inv_area;
    double z = p0.depth + f1 * dz1 + f2 * dz2, iw = p0.inv_w + f1 * dw1 + f2 * dw2;
    double uw = p0.u_w + f1 * du1 + f2 * du2, vw = p0.v_w + f1 * dv1 + f2 * dv2;
    double lw = p0.light_w + f1 * dl1 + f2 * dl2;
    uint8_t* row = target.color + (static_cast<size_t>(y) * target.width + min_x) * 4;
    float* depth_row =
        target.depth ? target.depth + static_cast<size_t>(y) * target.width + min_x : nullptr;
    for (int x = min_x; x <= max_x; ++x, row += 4) {
      if ((w0 | w1 | w2) >= 0) {
        float* d = depth_row ? depth_row + (x - min_x) : nullptr;
        const float zf = static_cast<float>(z);
        if (!d || zf <= *d) {
          if (d) *d = zf;
          const float rw = affine ? affine_w : static_cast<float>(1.0 / iw);
          const float u = static_cast<float>(uw) * rw;
          const float v = static_cast<float>(vw) * rw;
          const float l = static_cast<float>(lw) * rw;
          write_pixel(row, shade(u, v, l));
        }
      }
      w0 += e0.step_x;
      w1 += e1.step_x;
      w2 += e2.step_x;
      z += sz, iw += sw, uw += su, vw += sv, lw += sl;
    }
    e0.row += e0.step_y;
    e1.row += e1.step_y;
    e2.row += e2.step_y;
  }
}

// --- Shaders ---------------------------------------------------------------------------------
// Each is a small value type called per pixel with the interpolated uv and light term; the
// rasterizer is instantiated per shader, so the call inlines.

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
  Color operator()(float u, float v, float diffuse) const {
    Color c = texture.valid() ? sample_color(texture, u, v) * tint : tint;
    Color out{c.r * (ambient.r + light.r * diffuse), c.g * (ambient.g + light.g * diffuse),
              c.b * (ambient.b + light.b * diffuse), c.a};
    if (emission) {
      Color e =
          emission_map.valid() ? sample_color(emission_map, u, v) * emission_color : emission_color;
      out.r += e.r;
      out.g += e.g;
      out.b += e.b;
    }
    return out;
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

#if SNOWY_RASTER_AVX2
// Eight pixels at a time where the processor has AVX2 (checked at run time; the build targets the
// baseline instruction set): the texels are gathered, and the arithmetic is the scalar paths',
// lane for lane, so the bytes are the same. Positions go to 16.16 in 32-bit lanes, computed
// exactly from the 64-bit ones; integer parts and rounded weights equal those of weight_of.
bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

// Widths, heights and byte counts for which 16.16 positions and 32-bit gather offsets fit.
bool fits_avx2_lanes(const Sampler& s) {
  return s.width < 32768 && s.height < 32768 &&
         int64_t{s.width} * s.height * s.channels < (int64_t{1} << 31);
}

__attribute__((target("avx2"))) inline __m256i weights_of(__m256i t) {
  return _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(128)), 8);
}

// Two luminance bytes as a pair for pair_blend: l0 | l1 << 16.
__attribute__((target("avx2"))) inline __m256i luma_pair(__m256i g) {
  return _mm256_or_si256(_mm256_and_si256(g, _mm256_set1_epi32(0xFF)),
                         _mm256_slli_epi32(_mm256_and_si256(g, _mm256_set1_epi32(0xFF00)), 8));
}

__attribute__((target("avx2"))) inline __m256i times(__m256i a, int k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

// (first * (256 - w) + second * w) for byte pairs in the low and high 16 bits of each lane.
__attribute__((target("avx2"))) inline __m256i pair_blend(__m256i pairs, __m256i w) {
  const __m256i weights =
      _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), w), _mm256_slli_epi32(w, 16));
  return _mm256_madd_epi16(pairs, weights);
}

// Rows blended unrounded, then the columns rounded once, as BackgroundYuvShade::Runs.
__attribute__((target("avx2"))) inline __m256i column_blend(__m256i top, __m256i bottom,
                                                            __m256i w) {
  const __m256i sum =
      _mm256_add_epi32(_mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), w)),
                       _mm256_mullo_epi32(bottom, w));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

__attribute__((target("avx2"))) inline __m256i clamp_channel(__m256i v) {
  v = _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(32768)), 16);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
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

inline __attribute__((target("avx2"))) __m256i load_batch(const uint32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// Shades the batch's pixels, eight lanes at once (lanes past its count compute garbage that is
// not written), and empties it.
__attribute__((target("avx2"))) void shade_yuv_batch_avx2(YuvBatch& batch) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi32(128);
  const __m256i luma = load_batch(batch.luma);
  const __m256i c0 = load_batch(batch.chroma_top), c1 = load_batch(batch.chroma_bottom);
  const __m256i lw = load_batch(batch.luma_weights), cw = load_batch(batch.chroma_weights);
  const __m256i l0 = luma_pair(_mm256_and_si256(luma, low));
  const __m256i l1 = luma_pair(_mm256_srli_epi32(luma, 16));
  const __m256i wlx = _mm256_and_si256(lw, low), wly = _mm256_srli_epi32(lw, 16);
  const __m256i wcx = _mm256_and_si256(cw, low), wcy = _mm256_srli_epi32(cw, 16);
  const __m256i y = column_blend(pair_blend(l0, wlx), pair_blend(l1, wlx), wly);
  const __m256i cb = column_blend(pair_blend(_mm256_and_si256(c0, bytes), wcx),
                                  pair_blend(_mm256_and_si256(c1, bytes), wcx), wcy);
  const __m256i cr =
      column_blend(pair_blend(_mm256_and_si256(_mm256_srli_epi32(c0, 8), bytes), wcx),
                   pair_blend(_mm256_and_si256(_mm256_srli_epi32(c1, 8), bytes), wcx), wcy);
  const __m256i yy = _mm256_slli_epi32(y, 16);
  const __m256i u = _mm256_sub_epi32(cb, half), v = _mm256_sub_epi32(cr, half);
  const __m256i r = clamp_channel(_mm256_add_epi32(yy, times(v, 91881)));
  const __m256i g =
      clamp_channel(_mm256_sub_epi32(_mm256_sub_epi32(yy, times(u, 22554)), times(v, 46802)));
  const __m256i b = clamp_channel(_mm256_add_epi32(yy, times(u, 116130)));
  const __m256i rgba = _mm256_or_si256(
      _mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
      _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
  alignas(32) uint32_t pixels[YuvBatch::kSize];
  _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), rgba);
  for (int k = 0; k < batch.count; ++k) std::memcpy(batch.out[k], &pixels[k], 4);
  batch.count = 0;
}
#endif

// The camera image: bytes in, bytes out (see sample_bilinear_bytes).
struct BackgroundRgbaShade {
  Sampler texture;

  // Fills runs of a triangle, stepping fixed-point texel positions: no float work per pixel.
  struct Runs {
    const Sampler* texture;
    TexelMap map;

    void fill(uint8_t* out, int i, int j, int n) const {
      const Sampler& s = *texture;
      int64_t tx, ty;
      const int64_t sx = map.x_per_x, sy = map.y_per_x;
      if (map.start(i, j, n, tx, ty)) {
        for (int k = 0; k < n; ++k, out += 4, tx += sx, ty += sy) {
          const uint32_t p =
              blend_adjacent_rgba8(s, static_cast<int>(tx >> kFrac), static_cast<int>(ty >> kFrac),
                                   weight_of(tx), weight_of(ty));
          std::memcpy(out, &p, 4);
        }
        return;
      }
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
    return Runs{&texture, *map};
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
#if SNOWY_RASTER_AVX2
    bool vector = false;  // the processor has AVX2 and the planes fit its 32-bit lanes
    YuvBatch batch;

    // Queues a run whose footprints are all inside both planes, shading every full group.
    void queue(uint8_t* out, int n, int64_t lx, int64_t ly, int64_t cx, int64_t cy) {
      const Sampler& ls = shade->luma;
      const Sampler& cs = shade->chroma;
      const size_t luma_stride = static_cast<size_t>(ls.width);
      const size_t chroma_stride = static_cast<size_t>(cs.width) * 2;
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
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
          shade_yuv_batch_avx2(batch);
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
      if (batch.count > 0) shade_yuv_batch_avx2(batch);
    }
#else
    void finish() {}
#endif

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

    void fill(uint8_t* out, int i, int j, int n) {
      const Sampler& ls = shade->luma;
      const Sampler& cs = shade->chroma;
      const size_t luma_stride = static_cast<size_t>(ls.width);
      const size_t chroma_stride = static_cast<size_t>(cs.width) * 2;
      int64_t lx, ly, cx, cy;
      const bool luma_inside = luma_map.start(i, j, n, lx, ly);
      const bool chroma_inside = chroma_map.start(i, j, n, cx, cy);
      const int64_t lsx = luma_map.x_per_x, lsy = luma_map.y_per_x;
      const int64_t csx = chroma_map.x_per_x, csy = chroma_map.y_per_x;
      if (luma_inside && chroma_inside) {
#if SNOWY_RASTER_AVX2
        if (vector) {
          queue(out, n, lx, ly, cx, cy);
          return;
        }
#endif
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
        return;
      }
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
    Runs r{};
    r.shade = this, r.luma_map = *luma_map, r.chroma_map = *chroma_map;
#if SNOWY_RASTER_AVX2
    r.vector = has_avx2() && fits_avx2_lanes(luma) && fits_avx2_lanes(chroma);
#endif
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

bool finite(const ClipVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

template <class Shade>
void draw_triangles(const Target& target, const Mesh& mesh,
                    const std::vector<Rasterizer::Vertex>& vertices, bool face_normals,
                    CullMode cull, const Lighting& lighting, const Shade& shade) {
  const auto triangles = mesh.triangles();
  const size_t n = vertices.size();
  const Vec3 to_light = lighting.direction * -1.0f;
  const float half_w = 0.5f * static_cast<float>(target.width);
  const float half_h = 0.5f * static_cast<float>(target.height);
  ClipVertex poly[kMaxPolygon], scratch[kMaxPolygon];
  ScreenVertex screen[kMaxPolygon];

  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const uint32_t ia = triangles[t], ib = triangles[t + 1], ic = triangles[t + 2];
    if (ia >= n || ib >= n || ic >= n) continue;
    const Rasterizer::Vertex* src[3] = {&vertices[ia], &vertices[ib], &vertices[ic]};
    float face_front = 0, face_back = 0;
    if (face_normals) {
      // Clockwise as seen from the front: this normal points to the front side.
      Vec3 nrm = normalized(cross(src[1]->world - src[0]->world, src[2]->world - src[0]->world));
      face_front = std::max(0.0f, dot(nrm, to_light));
      face_back = std::max(0.0f, -dot(nrm, to_light));
    }
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const Rasterizer::Vertex& s = *src[k];
      poly[k] = {s.x,
                 s.y,
                 s.z,
                 s.w,
                 s.u,
                 s.v,
                 face_normals ? face_front : s.light[0],
                 face_normals ? face_back : s.light[1]};
      ok &= finite(poly[k]);
    }
    if (!ok) continue;
    const bool inside =
        inside_all_planes(poly[0]) && inside_all_planes(poly[1]) && inside_all_planes(poly[2]);
    const int count = inside ? 3 : clip_polygon(poly, 3, scratch);
    if (count < 3) continue;

    // Project; a vertex on the camera plane (possible only with a non-positive near plane)
    // has no screen position, and its polygon is dropped.
    bool projectable = true;
    for (int k = 0; k < count; ++k) projectable &= poly[k].w > 1e-7f;
    if (!projectable) continue;
    double twice_area = 0;
    for (int k = 0; k < count; ++k) {
      const ClipVertex& c = poly[k];
      const float iw = 1.0f / c.w;
      const float sx = (c.x * iw + 1.0f) * half_w;
      const float sy = (1.0f - c.y * iw) * half_h;
      screen[k] = {round_to_int64(sx * kSubOne),
                   round_to_int64(sy * kSubOne),
                   c.z * iw * 0.5f + 0.5f,
                   iw,
                   c.u * iw,
                   c.v * iw,
                   0};
    }
    for (int k = 0; k < count; ++k) {
      const ScreenVertex& a = screen[k];
      const ScreenVertex& b = screen[(k + 1) % count];
      twice_area += static_cast<double>(a.x) * static_cast<double>(b.y) -
                    static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    if (twice_area == 0) continue;
    // In y-down pixels, a triangle wound clockwise as the camera sees it has positive area.
    const bool front = twice_area > 0;
    if ((cull == CullMode::back && !front) || (cull == CullMode::front && front)) continue;
    for (int k = 0; k < count; ++k)
      screen[k].light_w = (front ? poly[k].light_front : poly[k].light_back) * screen[k].inv_w;
    for (int k = 1; k + 1 < count; ++k)
      raster_triangle(target, screen[0], screen[k], screen[k + 1], shade);
  }
}

}  // namespace

void clear(const Target& target, Color color, bool clear_color, bool clear_depth) {
  const size_t n = static_cast<size_t>(target.width) * target.height;
  if (clear_color && target.color) {
    const Rgba c = color.to_rgba();
    // A first block pixel by pixel, then copies of what is done, doubling: memcpy speed.
    const uint8_t px[4] = {c.r, c.g, c.b, c.a};
    const size_t bytes = n * 4;
    size_t done = std::min<size_t>(bytes, 4096);
    for (size_t i = 0; i < done; i += 4) std::memcpy(target.color + i, px, 4);
    while (done < bytes) {
      const size_t chunk = std::min(done, bytes - done);
      std::memcpy(target.color + done, target.color, chunk);
      done += chunk;
    }
  }
  if (clear_depth && target.depth) std::fill(target.depth, target.depth + n, 1.0f);
}

void Rasterizer::draw(const Target& target, const Mesh& mesh, const Material& material,
                      const Mat4& model, const Mat4& view_projection, const Lighting& lighting) {
  if (!target.color || target.width <= 0 || target.height <= 0) return;
  const auto positions = mesh.vertices();
  const auto uvs = mesh.uvs(0);
  const auto normals = mesh.normals();
  const bool standard = material.shader() == Shader::standard;
  const bool vertex_normals = standard && normals.size() == positions.size();
  const Mat4 mvp = view_projection * model;
  // Normals go to world space by the inverse transpose of the model matrix.
  const Mat4 normal_matrix = vertex_normals ? model.inverse() : Mat4::identity();
  const Vec3 to_light = lighting.direction * -1.0f;

  vertices_.resize(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const Vec4 c = mvp * Vec4{p.x, p.y, p.z, 1};
    Vertex& v = vertices_[i];
    v.x = c.x, v.y = c.y, v.z = c.z, v.w = c.w;
    const Vec2 uv = i < uvs.size() ? uvs[i] : Vec2{};
    v.u = uv.x, v.v = uv.y;
    v.light[0] = v.light[1] = 0;
    if (standard) v.world = model.transform_point(p);
    if (vertex_normals) {
      const Vec3& nn = normals[i];
      const Mat4& m = normal_matrix;
      Vec3 w = normalized({m(0, 0) * nn.x + m(1, 0) * nn.y + m(2, 0) * nn.z,
                           m(0, 1) * nn.x + m(1, 1) * nn.y + m(2, 1) * nn.z,
                           m(0, 2) * nn.x + m(1, 2) * nn.y + m(2, 2) * nn.z});
      v.light[0] = std::max(0.0f, dot(w, to_light));
      v.light[1] = std::max(0.0f, -dot(w, to_light));
    }
  }

  const CullMode cull = material.cull();
  switch (material.shader()) {
    case Shader::unlit: {
      UnlitShade s{Sampler::of(material.main_texture().get()), material.main_color()};
      draw_triangles(target, mesh, vertices_, false, cull, lighting, s);
      break;
    }
    case Shader::standard: {
      StandardShade s;
      s.texture = Sampler::of(material.main_texture().get());
      s.tint = material.main_color();
      s.ambient = lighting.ambient;
      s.light = lighting.color;
      s.emission = material.is_keyword_enabled("_EMISSION");
      s.emission_color = material.color("_EmissionColor");
      s.emission_map = Sampler::of(material.texture("_EmissionMap").get());
      draw_triangles(target, mesh, vertices_, standard && !vertex_normals, cull, lighting, s);
      break;
    }
    case Shader::camera_background: {
      // The texture names decide: a live luminance plane selects the planes, else _MainTex.
      Sampler luma = Sampler::of(material.texture("_textureY").get());
      if (luma.valid()) {
        BackgroundYuvShade s{luma, Sampler::of(material.texture("_textureCbCr").get())};
        draw_triangles(target, mesh, vertices_, false, cull, lighting, s);
      } else {
        BackgroundRgbaShade s{Sampler::of(material.main_texture().get())};
        draw_triangles(target, mesh, vertices_, false, cull, lighting, s);
      }
      break;
    }
  }
}

}  // namespace snowy::raster
