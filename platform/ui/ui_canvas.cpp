#include "platform/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <type_traits>

#include "platform/ui/ui_blend_list.h"
#include "platform/ui/ui_blend_run.h"

namespace snowy {
namespace {

float length(float x, float y) { return std::sqrt(x * x + y * y); }

float segment_distance(Point2 p, Point2 a, Point2 b) {
  float vx = b.x - a.x, vy = b.y - a.y;
  float wx = p.x - a.x, wy = p.y - a.y;
  float len2 = vx * vx + vy * vy;
  float t = len2 > 0 ? std::clamp((wx * vx + wy * vy) / len2, 0.0f, 1.0f) : 0;
  return length(wx - t * vx, wy - t * vy);
}

// Signed distance to a rounded box [0,w] x [0,h]; negative inside.
float round_rect_distance(Point2 p, float w, float h, float r) {
  float hw = w / 2, hh = h / 2;
  r = std::min({r, hw, hh});
  float qx = std::fabs(p.x - hw) - (hw - r);
  float qy = std::fabs(p.y - hh) - (hh - r);
  return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Approximate signed distance to an ellipse (first-order: value over gradient length).
float ellipse_distance(Point2 p, float cx, float cy, float rx, float ry) {
  rx = std::max(rx, 1e-4f);
  ry = std::max(ry, 1e-4f);
  float nx = (p.x - cx) / rx, ny = (p.y - cy) / ry;
  float k = length(nx, ny);
  if (k < 1e-6f) return -std::min(rx, ry);
  float gx = nx / rx, gy = ny / ry;
  float g = length(gx, gy) / k;
  return (k - 1) / std::max(g, 1e-6f);
}

Rgba lerp(Rgba a, Rgba b, float t) {
  auto l = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::clamp(x + (y - x) * t, 0.0f, 255.0f) + 0.5f);
  };
  return {l(a.r, b.r), l(a.g, b.g), l(a.b, b.b), l(a.a, b.a)};
}

// The pixels of a target of width × height that the rectangle (x0, y0)–(x1, y1), mapped by m,
// can touch: inclusive pixel bounds, or nothing when it lies wholly outside.
struct PixelBox {
  int x0, y0, x1, y1;
};

std::optional<PixelBox> pixel_box(const Affine& m, float x0, float y0, float x1, float y1,
                                  int width, int height) {
  const Point2 corners[4] = {m.apply({x0, y0}), m.apply({x1, y0}), m.apply({x0, y1}),
                             m.apply({x1, y1})};
  float sx0 = corners[0].x, sx1 = corners[0].x, sy0 = corners[0].y, sy1 = corners[0].y;
  for (const Point2& p : corners) {
    sx0 = std::min(sx0, p.x);
    sx1 = std::max(sx1, p.x);
    sy0 = std::min(sy0, p.y);
    sy1 = std::max(sy1, p.y);
  }
  if (!(sx1 >= 0 && sy1 >= 0 && sx0 < width && sy0 < height)) return std::nullopt;
  return PixelBox{static_cast<int>(std::max(0.0f, std::floor(sx0))),
                  static_cast<int>(std::max(0.0f, std::floor(sy0))),
                  static_cast<int>(std::min<float>(width - 1, std::ceil(sx1))),
                  static_cast<int>(std::min<float>(height - 1, std::ceil(sy1)))};
}

}  // namespace

Affine Affine::rotate(float degrees) {
  float r = degrees * std::numbers::pi_v<float> / 180;
  float cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

Affine Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine Affine::inverse() const {
  float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) return {};
  float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

float Affine::uniform_scale() const { return std::sqrt(std::fabs(a * d - b * c)); }

Rgba greyed(Rgba c) {
  float lum = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  auto v = static_cast<uint8_t>(std::clamp(lum * 0.55f + 45, 0.0f, 255.0f));
  return {v, v, v, c.a};
}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
  if (record_) {
    record_->pixel(x, y, c, coverage);
    return;
  }
  blend_pixel(target_.row(y) + static_cast<size_t>(x) * 4, c, coverage);
}

// Fully covered pixels x0..x1 of row y: what blend gives for each at coverage 1.
void Canvas::fill_run(int x0, int x1, int y, Rgba c, float alpha) {
  const float a = alpha * c.a / 255.0f;
  if (a <= 0 || x1 < x0) return;
  const size_t n = static_cast<size_t>(x1 - x0 + 1);
  if (record_) {
    if (a >= 1)
      record_->opaque_run(x0, y, n, c);
    else
      record_->run(x0, y, n, {{c.r * a, c.g * a, c.b * a, a * 255}, 1 - a});
    return;
  }
  uint8_t* p = target_.row(y) + static_cast<size_t>(x0) * 4;
  if (a >= 1) {
    const uint8_t px[4] = {c.r, c.g, c.b, 255};
    for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, px, 4);
    return;
  }
  // blend_pixel's arithmetic with the source terms taken out of the loop; both terms are at most
  // 255 together, so the clamp is not needed.
  blend_run(p, n, {{c.r * a, c.g * a, c.b * a, a * 255}, 1 - a});
}

// Visits the screen pixels that the local box [x0,x1] x [y0,y1] (plus a pixel of margin) can
// touch, and blends the paint with the coverage that `coverage(local point, pixels per unit)`
// returns (0..1).
//
// A convex shape (its full-coverage pixels of a row form one run) is walked in from both ends of
// each row up to the first fully covered pixel; the run between is filled without evaluating the
// shape. Under an axis-aligned transform a row has one local y, so its gradient colour is
// computed once.
template <class Coverage, class Hole>
void Canvas::fill(const Affine& m, float x0, float y0, float x1, float y1, const Paint& paint,
                  Coverage coverage, bool convex, Hole hole) {
  if (target_.empty() || paint.alpha <= 0) return;
  float ppu = m.uniform_scale();
  if (!(ppu > 0)) return;
  float margin = 1.5f / ppu;
  const auto box = pixel_box(m, x0 - margin, y0 - margin, x1 + margin, y1 + margin, target_.width,
                             target_.height);
  if (!box) return;
  const auto [ix0, iy0, ix1, iy1] = *box;
  Affine inv = m.inverse();
  Rgba top = paint.grey ? greyed(paint.top) : paint.top;
  std::optional<Rgba> bottom = paint.bottom;
  if (bottom && paint.grey) bottom = greyed(*bottom);
  float span = y1 - y0;
  const bool row_colour = inv.axis_aligned();
  auto colour_at = [&](float local_y) {
    return bottom ? lerp(top, *bottom, span > 0 ? std::clamp((local_y - y0) / span, 0.0f, 1.0f) : 0)
                  : top;
  };
  // Blends one pixel; true when it was fully covered.
  auto shade = [&](int x, int y, const Rgba* row) {
    Point2 p = inv.apply({x + 0.5f, y + 0.5f});
    float cov = coverage(p, ppu);
    if (cov <= 0) return false;
    const Rgba c = row ? *row : colour_at(p.y);
    blend(x, y, c, std::min(cov, 1.0f) * paint.alpha);
    return cov >= 1;
  };
  for (int y = iy0; y <= iy1; ++y) {
    Rgba row;
    if (row_colour) row = colour_at(inv.apply({ix0 + 0.5f, y + 0.5f}).y);
    const Rgba* fixed = row_colour ? &row : nullptr;
    if constexpr (!std::is_same_v<Hole, std::nullptr_t>) {
      // A convex hole in the shape: the pixels between its first and last one on the row get no
      // coverage and are not visited.
      auto in_hole = [&](int x) { return hole(inv.apply({x + 0.5f, y + 0.5f})); };
      int left = ix0;
      for (; left <= ix1 && !in_hole(left); ++left) shade(left, y, fixed);
      for (int x = ix1; x > left && !in_hole(x); --x) shade(x, y, fixed);
      continue;
    }
    if (!convex) {
      for (int x = ix0; x <= ix1; ++x) shade(x, y, fixed);
      continue;
    }
    int left = ix0;
    while (left <= ix1 && !shade(left, y, fixed)) ++left;
    if (left > ix1) continue;  // no pixel of the row is fully covered
    int right = ix1;
    while (right > left && !shade(right, y, fixed)) --right;
    if (fixed)
      fill_run(left + 1, right - 1, y, row, paint.alpha);
    else
      for (int x = left + 1; x < right; ++x) shade(x, y, nullptr);  // colour changes along the row
  }
}

namespace {
float coverage_of(float signed_distance, float ppu) {
  return std::clamp(0.5f - signed_distance * ppu, 0.0f, 1.0f);
}
}  // namespace

void Canvas::fill_round_rect(const Affine& m, float w, float h, float radius, const Paint& paint) {
  if (w <= 0 || h <= 0) return;
  // A rounded box's signed distance is convex, so its fully covered pixels of a row are one run.
  fill(
      m, 0, 0, w, h, paint,
      [&](Point2 p, float ppu) { return coverage_of(round_rect_distance(p, w, h, radius), ppu); },
      /*convex=*/true);
}

void Canvas::stroke_round_rect(const Affine& m, float w, float h, float radius, float width,
                               const Paint& paint) {
  if (w <= 0 || h <= 0 || width <= 0) return;
  float half = width / 2;
  // Inside the border the distance is below -(width + half a pixel): no coverage there, and that
  // region of a convex box is convex.
  const float hole_distance = -width - 0.5f / m.uniform_scale();
  fill(
      m, 0, 0, w, h, paint,
      [&](Point2 p, float ppu) {
        float d = round_rect_distance(p, w, h, radius);
        return coverage_of(std::fabs(d + half) - half, ppu);
      },
      /*convex=*/false,
      [&](Point2 p) { return round_rect_distance(p, w, h, radius) < hole_distance; });
}

void Canvas::fill_ellipse(const Affine& m, float cx, float cy, float rx, float ry,
                          const Paint& paint) {
  if (rx <= 0 || ry <= 0) return;
  fill(m, cx - rx, cy - ry, cx + rx, cy + ry, paint,
       [&](Point2 p, float ppu) { return coverage_of(ellipse_distance(p, cx, cy, rx, ry), ppu); });
}

void Canvas::stroke_ellipse(const Affine& m, float cx, float cy, float rx, float ry, float width,
                            const Paint& paint) {
  if (rx <= 0 || ry <= 0 || width <= 0) return;
  float half = width / 2;
  fill(m, cx - rx, cy - ry, cx + rx, cy + ry, paint, [&](Point2 p, float ppu) {
    return coverage_of(std::fabs(ellipse_distance(p, cx, cy, rx, ry) + half) - half, ppu);
  });
}

void Canvas::fill_polygon(const Affine& m, const std::vector<Point2>& pts, const Paint& paint) {
  if (pts.size() < 3) return;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (auto& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  fill(m, x0, y0, x1, y1, paint, [&](Point2 p, float ppu) {
    int winding = 0;
    float dist = 1e30f;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      Point2 a = pts[j], b = pts[i];
      dist = std::min(dist, segment_distance(p, a, b));
      if (a.y <= p.y) {
        if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
      } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
        --winding;
      }
    }
    return coverage_of(winding != 0 ? -dist : dist, ppu);
  });
}

void Canvas::stroke_polyline(const Affine& m, const std::vector<Point2>& pts, float width,
                             const Paint& paint) {
  if (pts.size() < 2 || width <= 0) return;
  float half = width / 2;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (auto& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  fill(m, x0 - half, y0 - half, x1 + half, y1 + half, paint, [&](Point2 p, float ppu) {
    float dist = 1e30f;
    for (size_t i = 1; i < pts.size(); ++i)
      dist = std::min(dist, segment_distance(p, pts[i - 1], pts[i]));
    return coverage_of(dist - half, ppu);
  });
}

void Canvas::draw_image(const Affine& m, const Image& pic, float w, float h, float alpha,
                        bool grey) {
  if (pic.empty() || w <= 0 || h <= 0) return;
  if (target_.empty() || alpha <= 0) return;
  float sx = pic.width / w, sy = pic.height / h;
  Affine inv = m.inverse();
  float ppu = m.uniform_scale();
  if (!(ppu > 0)) return;
  const auto box = pixel_box(m, 0, 0, w, h, target_.width, target_.height);
  if (!box) return;
  const auto [ix0, iy0, ix1, iy1] = *box;
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      Point2 p = inv.apply({x + 0.5f, y + 0.5f});
      if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
      float u = p.x * sx - 0.5f, v = p.y * sy - 0.5f;
      int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
      float fu = u - u0, fv = v - v0;
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        int uu = std::clamp(u0 + (k & 1), 0, pic.width - 1);
        int vv = std::clamp(v0 + (k >> 1), 0, pic.height - 1);
        float wgt = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
        const uint8_t* s = pic.row(vv) + static_cast<size_t>(uu) * 4;
        // Premultiplied, so transparent neighbours do not darken edges.
        float sa = s[3] / 255.0f;
        acc[0] += s[0] * sa * wgt;
        acc[1] += s[1] * sa * wgt;
        acc[2] += s[2] * sa * wgt;
        acc[3] += sa * wgt;
      }
      if (acc[3] <= 0) continue;
      Rgba c{static_cast<uint8_t>(std::clamp(acc[0] / acc[3], 0.0f, 255.0f)),
             static_cast<uint8_t>(std::clamp(acc[1] / acc[3], 0.0f, 255.0f)),
             static_cast<uint8_t>(std::clamp(acc[2] / acc[3], 0.0f, 255.0f)), 255};
      if (grey) c = greyed(c);
      blend(x, y, c, acc[3] * alpha);
    }
  }
}

// A mask whose texels fall on screen pixels (the transform is a whole-pixel translation of its
// texel grid, as for unrotated text): each pixel takes its texel's coverage, which the bilinear
// sample gives there. False when the mask lies otherwise.
bool Canvas::draw_mask_on_pixels(const Affine& m, const uint8_t* mask, int mw, int mh, float ppu,
                                 const MaskInk& ink, Rgba color, float alpha) {
  if (!m.axis_aligned() || std::fabs(m.a - ppu) > 1e-4f * ppu || std::fabs(m.d - ppu) > 1e-4f * ppu)
    return false;
  const float ox = std::round(m.tx), oy = std::round(m.ty);
  if (std::fabs(m.tx - ox) > 1e-3f || std::fabs(m.ty - oy) > 1e-3f) return false;
  if (std::fabs(ox) > 1e7f || std::fabs(oy) > 1e7f) return false;
  const int dx = static_cast<int>(ox), dy = static_cast<int>(oy);
  const int y0 = std::max(ink.y0, -dy), y1 = std::min({ink.y1, mh - 1, target_.height - 1 - dy});
  const int x0 = std::max(ink.x0, -dx), x1 = std::min({ink.x1, mw - 1, target_.width - 1 - dx});
  if (x0 > x1) return true;
  for (int y = y0; y <= y1; ++y) {
    if (record_) {
      record_->mask_run(x0 + dx, y + dy, mask + static_cast<size_t>(y) * mw + x0,
                        static_cast<size_t>(x1 - x0 + 1), color, alpha);
      continue;
    }
    blend_mask_run(target_.row(y + dy) + static_cast<size_t>(x0 + dx) * 4,
                   mask + static_cast<size_t>(y) * mw + x0, static_cast<size_t>(x1 - x0 + 1), color,
                   alpha);
  }
  return true;
}

void Canvas::draw_mask(const Affine& m, const uint8_t* mask, int mw, int mh, float ppu, Rgba color,
                       float alpha, bool grey) {
  if (!mask || mw <= 0 || mh <= 0 || ppu <= 0) return;
  // Texels with ink: pixels beyond their bilinear reach get no coverage and are not visited.
  int ink_x0 = mw, ink_x1 = -1, ink_y0 = mh, ink_y1 = -1;
  for (int y = 0; y < mh; ++y) {
    const uint8_t* row = mask + static_cast<size_t>(y) * mw;
    int first = 0, last = mw - 1;
    while (first < mw && !row[first]) ++first;
    if (first == mw) continue;
    while (!row[last]) --last;
    ink_x0 = std::min(ink_x0, first), ink_x1 = std::max(ink_x1, last);
    ink_y0 = std::min(ink_y0, y), ink_y1 = y;
  }
  if (ink_x1 < 0) return;
  if (draw_mask_on_pixels(m, mask, mw, mh, ppu, {ink_x0, ink_y0, ink_x1, ink_y1},
                          grey ? greyed(color) : color, alpha))
    return;
  Paint paint{color, std::nullopt, alpha, grey};
  fill(m, (ink_x0 - 1) / ppu, (ink_y0 - 1) / ppu, (ink_x1 + 2) / ppu, (ink_y1 + 2) / ppu, paint,
       [&](Point2 p, float) {
         float u = p.x * ppu - 0.5f, v = p.y * ppu - 0.5f;
         int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
         float fu = u - u0, fv = v - v0;
         float acc = 0;
         for (int k = 0; k < 4; ++k) {
           int uu = u0 + (k & 1), vv = v0 + (k >> 1);
           if (uu < 0 || vv < 0 || uu >= mw || vv >= mh) continue;
           float wgt = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
           acc += mask[static_cast<size_t>(vv) * mw + uu] * wgt;
         }
         return acc / 255.0f;
       });
}

}  // namespace snowy
