#include "platform/render/rasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/render/light_run.h"
#include "platform/render/overlay_run.h"
#include "platform/render/raster_shaders.h"
#include "platform/render/standard_run.h"

namespace snowy::raster {
namespace {

using namespace detail;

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
  float light;  // the light term itself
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

// Light laid over the pixel (BlendMode::light): its colour, through which what is behind shows
// as far as the light is dark, so that a dim light veils little and a bright one shines.
struct LightColor {
  float r, g, b;  // already scaled by the material's opacity
};

inline void write_pixel(uint8_t* p, const LightColor& light) {
  const float veil = std::clamp(std::max({light.r, light.g, light.b}), 0.0f, 1.0f);
  const float rgb[3] = {light.r, light.g, light.b};
  for (int i = 0; i < 3; ++i)
    p[i] = Color::to_byte(std::clamp(rgb[i], 0.0f, 1.0f) + p[i] * (1.0f / 255) * (1 - veil));
}

// Any shade, its colour laid over the target as light. It offers neither runs nor a flat
// colour, so every pixel goes through the depth-tested path, which leaves depth as it is for
// shades that do not write it.
template <class Shade>
struct LightShade {
  static constexpr bool kWritesDepth = false;
  Shade shade;
  float opacity = 1;
  LightColor operator()(float u, float v, float l) const {
    const Color c = as_color(shade(u, v, l));
    const float k = opacity * std::clamp(c.a, 0.0f, 1.0f);
    return {c.r * k, c.g * k, c.b * k};
  }
  static Color as_color(const Color& c) { return c; }
  static Color as_color(const Rgba& c) { return Color::from_rgba(c); }
};

// Shadow laid over the pixel (BlendMode::shadow): what is behind keeps this share of its light.
struct ShadowColor {
  float keep;
};

inline void write_pixel(uint8_t* p, const ShadowColor& shadow) {
  for (int i = 0; i < 3; ++i) p[i] = Color::to_byte(p[i] * (1.0f / 255) * shadow.keep);
}

// Any shade as a shadow: its alpha (times the material's opacity) darkens what is behind. Like
// a light, it goes through the depth-tested path and writes no depth.
template <class Shade>
struct ShadowShade {
  static constexpr bool kWritesDepth = false;
  Shade shade;
  float opacity = 1;
  ShadowColor operator()(float u, float v, float l) const {
    const Color c = LightShade<Shade>::as_color(shade(u, v, l));
    return {1 - opacity * std::clamp(c.a, 0.0f, 1.0f)};
  }
};

// The shades the light and shadow runs draw.
template <class Shade>
constexpr bool kShadowOverlay = std::is_same_v<Shade, ShadowShade<UnlitShade>>;
template <class Shade>
constexpr bool kOverlay = std::is_same_v<Shade, LightShade<UnlitShade>> || kShadowOverlay<Shade>;

template <class Shade>
constexpr bool writes_depth() {
  if constexpr (requires { Shade::kWritesDepth; })
    return Shade::kWritesDepth;
  else
    return true;
}

// Ownership of pixel centres lying exactly on an edge: antisymmetric in the edge direction, so
// of two triangles sharing an edge (traversed in opposite directions) exactly one owns it.
inline int64_t edge_bias(const ScreenVertex& a, const ScreenVertex& b) {
  int64_t dx = b.x - a.x, dy = b.y - a.y;
  return (dy > 0 || (dy == 0 && dx < 0)) ? 0 : -1;
}

// floor(p / q) for q > 0.
inline int64_t floor_div(int64_t p, int64_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }

// One edge's bound on the covered run of each row in turn: the pixels k of the row (offsets
// from its first pixel) where the edge function (`row` at offset 0, `step_x` per pixel) is >= 0,
// exactly, kept as a quotient and remainder that each row steps by additions: no division per
// row.
class EdgeBound {
 public:
  template <class Edge>
  explicit EdgeBound(const Edge& e) {
    if (e.step_x == 0) {
      kind_ = e.row < 0 ? Kind::none : Kind::all;
      row_ = e.row, step_y_ = e.step_y;
      return;
    }
    kind_ = e.step_x > 0 ? Kind::low : Kind::high;
    divisor_ = e.step_x > 0 ? e.step_x : -e.step_x;
    quotient_ = floor_div(e.row, divisor_);
    remainder_ = e.row - quotient_ * divisor_;
    step_quotient_ = floor_div(e.step_y, divisor_);
    step_remainder_ = e.step_y - step_quotient_ * divisor_;
  }

  // Narrows [lo, hi] for the current row.
  void narrow(int64_t& lo, int64_t& hi) const {
    switch (kind_) {
      case Kind::low:
        lo = std::max(lo, -quotient_);  // k >= ceil(-row / step)
        break;
      case Kind::high:
        hi = std::min(hi, quotient_);  // k <= floor(row / -step)
        break;
      case Kind::none:
        lo = hi + 1;
        break;
      case Kind::all:
        break;
    }
  }

  void next_row() {
    if (kind_ == Kind::none || kind_ == Kind::all) {
      row_ += step_y_;
      kind_ = row_ < 0 ? Kind::none : Kind::all;
      return;
    }
    quotient_ += step_quotient_;
    remainder_ += step_remainder_;
    if (remainder_ >= divisor_) remainder_ -= divisor_, ++quotient_;
  }

 private:
  enum class Kind { low, high, none, all };
  Kind kind_ = Kind::all;
  int64_t divisor_ = 1, quotient_ = 0, remainder_ = 0, step_quotient_ = 0, step_remainder_ = 0;
  int64_t row_ = 0, step_y_ = 0;  // for an edge parallel to the rows
};

// The covered runs of a triangle's rows, top to bottom, by EdgeBound.
class RowRuns {
 public:
  template <class Edge>
  RowRuns(const Edge& e0, const Edge& e1, const Edge& e2, int last)
      : bounds_{EdgeBound(e0), EdgeBound(e1), EdgeBound(e2)}, last_(last) {}

  // The current row's run (lo > hi when none), then steps to the next row.
  void next(int& lo, int& hi) {
    int64_t a = 0, b = last_;
    for (EdgeBound& e : bounds_) {
      e.narrow(a, b);
      e.next_row();
    }
    if (a > b) {
      lo = 1, hi = 0;
      return;
    }
    lo = static_cast<int>(a), hi = static_cast<int>(b);
  }

 private:
  EdgeBound bounds_[3];
  int last_;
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
  // The rows of the target's band: the box and every step stay those of the whole target, so
  // that a band's pixels get the bytes the whole drawing would give them.
  const int band_lo = std::max(min_y, target.first_row());
  const int band_hi = std::min(max_y, target.end_row() - 1);
  if (band_lo > band_hi) return;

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
        RowRuns rows(e0, e1, e2, max_x - min_x);
        uint8_t* row = target.color + (static_cast<size_t>(min_y) * target.width + min_x) * 4;
        const size_t stride = static_cast<size_t>(target.width) * 4;
        if constexpr (requires { runs->fill_rows(RowBlock{}); }) {
          // Blocks of rows at once.
          RowBlock block;
          block.stride = stride;
          for (int y = min_y; y <= band_hi; y += RowBlock::kRows) {
            block.first = y - min_y;
            block.out = row + (y - min_y) * stride;
            block.count = std::min(RowBlock::kRows, max_y - y + 1);
            bool any = false;
            for (int k = 0; k < block.count; ++k) {
              int lo, hi;
              rows.next(lo, hi);
              const bool in_band = y + k >= band_lo && y + k <= band_hi;
              block.runs[k] = {lo, in_band && lo <= hi ? hi - lo + 1 : 0};
              any |= in_band;
            }
            if (any) runs->fill_rows(block);
          }
        } else {
          for (int y = min_y; y <= band_hi; ++y, row += stride) {
            int lo, hi;
            rows.next(lo, hi);
            if (lo <= hi && y >= band_lo) runs->fill(row + 4 * lo, lo, y - min_y, hi - lo + 1);
          }
        }
        // Shades that queue pixels for wider groups write the last ones now.
        if constexpr (requires { runs->finish(); }) runs->finish();
        return;
      }
    }
  }

  // The rows above the band: their edge values, exactly.
  e0.row += e0.step_y * (band_lo - min_y);
  e1.row += e1.step_y * (band_lo - min_y);
  e2.row += e2.step_y * (band_lo - min_y);

  // One colour for the whole triangle (an untextured surface under the same light at every
  // corner): only the depth test per pixel.
  if constexpr (requires { shade.flat(); }) {
    if (shade.flat() && p0.light == p1.light && p1.light == p2.light) {
      const auto c = shade(0.0f, 0.0f, p0.light);
      RowRuns runs(e0, e1, e2, max_x - min_x);
      for (int y = band_lo; y <= band_hi; ++y) {
        int lo, hi;
        runs.next(lo, hi);
        if (lo <= hi) {
          const int64_t w1 = e1.row + e1.step_x * lo, w2 = e2.row + e2.step_x * lo;
          const double f1 = static_cast<double>(w1) * inv_area;
          const double f2 = static_cast<double>(w2) * inv_area;
          double z = p0.depth + f1 * dz1 + f2 * dz2;
          const size_t first = static_cast<size_t>(y) * target.width + min_x + lo;
          uint8_t* px = target.color + first * 4;
          float* d = target.depth ? target.depth + first : nullptr;
          for (int x = lo; x <= hi; ++x, px += 4, z += sz) {
            const float zf = static_cast<float>(z);
            if (d) {
              if (!(zf <= *d)) {
                ++d;
                continue;
              }
              *d++ = zf;
            }
            write_pixel(px, c);
          }
        }
        e0.row += e0.step_y;
        e1.row += e1.step_y;
        e2.row += e2.step_y;
      }
      return;
    }
  }

  // Pixel by pixel over each row's covered run, which the edge functions give exactly; the
  // standard shader eight at a time where it can.
  StandardRunKernel vector_run = nullptr;
  if constexpr (std::is_same_v<Shade, StandardShade>)
    if (standard_run_serves(shade)) vector_run = standard_run_kernel();
  // Light and shadow over an unlit texture (the train's beams and contact shadow) by runs: the
  // wasm build's own four-lane run where it has it, else the vector run of every instruction set.
  bool light_runs = false;
  OverlayRunKernel overlay_run = nullptr;
  OverlayShade overlay;
  if constexpr (kOverlay<Shade>) {
    light_runs = vector_paths() && light_run_serves(shade.shade.texture);
    if (!light_runs && overlay_run_serves(shade.shade.texture)) {
      overlay_run = overlay_run_kernel();
      overlay = {kShadowOverlay<Shade> ? OverlayShade::Kind::shadow : OverlayShade::Kind::light,
                 shade.shade.texture, shade.shade.tint, shade.opacity};
    }
  }
  // Each row's covered run stepped from the last (no division per row).
  RowRuns runs(e0, e1, e2, max_x - min_x);
  for (int y = band_lo; y <= band_hi; ++y) {
    int lo, hi;
    runs.next(lo, hi);
    if (lo <= hi) {
      const int64_t w1 = e1.row + e1.step_x * lo, w2 = e2.row + e2.step_x * lo;
      const double f1 = static_cast<double>(w1) * inv_area, f2 = static_cast<double>(w2) * inv_area;
      double z = p0.depth + f1 * dz1 + f2 * dz2, iw = p0.inv_w + f1 * dw1 + f2 * dw2;
      double uw = p0.u_w + f1 * du1 + f2 * du2, vw = p0.v_w + f1 * dv1 + f2 * dv2;
      double lw = p0.light_w + f1 * dl1 + f2 * dl2;
      const size_t first = static_cast<size_t>(y) * target.width + min_x + lo;
      uint8_t* px = target.color + first * 4;
      float* d = target.depth ? target.depth + first : nullptr;
      if constexpr (std::is_same_v<Shade, StandardShade>) {
        if (vector_run &&
            vector_run(shade, {z, iw, uw, vw, lw, sz, sw, su, sv, sl, affine, affine_w}, px, d,
                       hi - lo + 1))
          lo = hi + 1;  // the loop below has nothing left to do
      }
      if constexpr (kOverlay<Shade>) {
        if (light_runs) {
          light_run(shade.shade.texture, shade.shade.tint, shade.opacity,
                    kShadowOverlay<Shade> ? LightKind::shadow : LightKind::light,
                    {z, iw, uw, vw, sz, sw, su, sv, affine, affine_w}, px, d, hi - lo + 1);
          lo = hi + 1;
        } else if (overlay_run &&
                   overlay_run(overlay, {z, iw, uw, vw, lw, sz, sw, su, sv, sl, affine, affine_w},
                               px, d, hi - lo + 1)) {
          lo = hi + 1;
        }
      }
      for (int x = lo; x <= hi; ++x, px += 4) {
        const float zf = static_cast<float>(z);
        if (!d || zf <= *d) {
          if (d && writes_depth<Shade>()) *d = zf;
          const float rw = affine ? affine_w : static_cast<float>(1.0 / iw);
          const float u = static_cast<float>(uw) * rw;
          const float v = static_cast<float>(vw) * rw;
          const float l = static_cast<float>(lw) * rw;
          write_pixel(px, shade(u, v, l));
        }
        if (d) ++d;
        z += sz, iw += sw, uw += su, vw += sv, lw += sl;
      }
    }
    e0.row += e0.step_y;
    e1.row += e1.step_y;
    e2.row += e2.step_y;
  }
}

// A clip-space vertex with w > 0 in pixels (light terms still unset).
inline ScreenVertex project(const ClipVertex& c, float half_w, float half_h) {
  const float iw = 1.0f / c.w;
  const float sx = (c.x * iw + 1.0f) * half_w;
  const float sy = (1.0f - c.y * iw) * half_h;
  return {round_to_int64(sx * kSubOne),
          round_to_int64(sy * kSubOne),
          c.z * iw * 0.5f + 0.5f,
          iw,
          c.u * iw,
          c.v * iw,
          0,
          0};
}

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
    int count = 3;
    if (src[0]->projected && src[1]->projected && src[2]->projected) {
      // Inside every clip plane: the vertices' own projections.
      for (int k = 0; k < 3; ++k) {
        const Rasterizer::Vertex& s = *src[k];
        poly[k].light_front = face_normals ? face_front : s.light[0];
        poly[k].light_back = face_normals ? face_back : s.light[1];
        screen[k] = {s.screen_x, s.screen_y, s.depth, s.inv_w, s.u_w, s.v_w, 0, 0};
      }
    } else {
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
      count = inside ? 3 : clip_polygon(poly, 3, scratch);
      if (count < 3) continue;

      // Project; a vertex on the camera plane (possible only with a non-positive near plane)
      // has no screen position, and its polygon is dropped.
      bool projectable = true;
      for (int k = 0; k < count; ++k) projectable &= poly[k].w > 1e-7f;
      if (!projectable) continue;
      for (int k = 0; k < count; ++k) screen[k] = project(poly[k], half_w, half_h);
    }
    double twice_area = 0;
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
    for (int k = 0; k < count; ++k) {
      screen[k].light = front ? poly[k].light_front : poly[k].light_back;
      screen[k].light_w = screen[k].light * screen[k].inv_w;
    }
    for (int k = 1; k + 1 < count; ++k)
      raster_triangle(target, screen[0], screen[k], screen[k + 1], shade);
  }
}

float light_opacity(const Material& material) {
  return material.has_float("_Opacity") ? std::clamp(material.get_float("_Opacity"), 0.0f, 1.0f)
                                        : 1.0f;
}

}  // namespace

void clear(const Target& whole, Color color, bool clear_color, bool clear_depth) {
  // The band's rows, as a picture of their own.
  const int first = whole.first_row(), rows = std::max(0, whole.end_row() - first);
  const size_t offset = static_cast<size_t>(first) * whole.width;
  const Target target{whole.color ? whole.color + offset * 4 : nullptr,
                      whole.depth ? whole.depth + offset : nullptr, whole.width, rows};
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
  prepare(target, mesh, material, model, view_projection, lighting);
  draw_prepared(target, mesh, material, lighting);
}

void Rasterizer::prepare(const Target& target, const Mesh& mesh, const Material& material,
                         const Mat4& model, const Mat4& view_projection, const Lighting& lighting) {
  const auto positions = mesh.vertices();
  const auto uvs = mesh.uvs(0);
  const auto normals = mesh.normals();
  const bool standard = material.shader() == Shader::standard;
  const bool vertex_normals = standard && normals.size() == positions.size();
  const Mat4 mvp = view_projection * model;
  // Normals go to world space by the inverse transpose of the model matrix.
  const Mat4 normal_matrix = vertex_normals ? model.inverse() : Mat4::identity();
  const Vec3 to_light = lighting.direction * -1.0f;
  const float half_w = 0.5f * static_cast<float>(target.width);
  const float half_h = 0.5f * static_cast<float>(target.height);

  vertices_.resize(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const Vec4 c = mvp * Vec4{p.x, p.y, p.z, 1};
    Vertex& v = vertices_[i];
    v.x = c.x, v.y = c.y, v.z = c.z, v.w = c.w;
    const Vec2 uv = i < uvs.size() ? uvs[i] : Vec2{};
    v.u = uv.x, v.v = uv.y;
    v.light[0] = v.light[1] = 0;
    const ClipVertex clip{v.x, v.y, v.z, v.w, v.u, v.v, 0, 0};
    v.projected = finite(clip) && inside_all_planes(clip) && clip.w > 1e-7f;
    if (v.projected) {
      const ScreenVertex s = project(clip, half_w, half_h);
      v.screen_x = s.x, v.screen_y = s.y;
      v.depth = s.depth, v.inv_w = s.inv_w, v.u_w = s.u_w, v.v_w = s.v_w;
    }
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
}

void Rasterizer::draw_prepared(const Target& target, const Mesh& mesh, const Material& material,
                               const Lighting& lighting) const {
  if (!target.color || target.width <= 0 || target.height <= 0) return;
  if (vertices_.size() != mesh.vertices().size()) return;  // not prepared for this mesh
  const bool standard = material.shader() == Shader::standard;
  const bool vertex_normals = standard && mesh.normals().size() == mesh.vertices().size();
  const CullMode cull = material.cull();
  switch (material.shader()) {
    case Shader::unlit: {
      UnlitShade s{Sampler::of(material.main_texture().get()), material.main_color()};
      if (material.blend() == BlendMode::light)
        draw_triangles(target, mesh, vertices_, false, cull, lighting,
                       LightShade<UnlitShade>{s, light_opacity(material)});
      else if (material.blend() == BlendMode::shadow)
        draw_triangles(target, mesh, vertices_, false, cull, lighting,
                       ShadowShade<UnlitShade>{s, light_opacity(material)});
      else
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
      const bool face_normals = standard && !vertex_normals;
      if (material.blend() == BlendMode::light)
        draw_triangles(target, mesh, vertices_, face_normals, cull, lighting,
                       LightShade<StandardShade>{s, light_opacity(material)});
      else
        draw_triangles(target, mesh, vertices_, face_normals, cull, lighting, s);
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
