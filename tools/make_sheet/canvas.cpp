/*
 * Draws straight into the caller's image. Strokes, discs, rings, fills and glyphs work out a
 * coverage per pixel and pass it to blend, which clips to the image and mixes the colour in;
 * outlined shapes are filled first and stroked afterwards. Flood filling instead reads back what
 * is already drawn, so line art has to be in place before it is coloured.
 */
#include "tools/make_sheet/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/ui_font.h"

namespace make_sheet {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Projects the point onto the line through a and b, then clamps t to the segment. Beyond an end
// the distance is to that end point, which gives strokes their round ends. With a equal to b, t is
// 0 and the result is the distance to a.
float segment_distance(float px, float py, P a, P b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float qx = a.x + t * dx - px, qy = a.y + t * dy - py;
  return std::sqrt(qx * qx + qy * qy);
}

}  // namespace

// Mixes by coverage times the colour's alpha and leaves the pixel opaque. Black at alpha 255 and
// coverage 0.5 over white gives 127.5, stored as 128. Callers may pass coverage below 0 or above
// 1, and positions outside the image.
void Canvas::blend(int x, int y, snowy::Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= img_.width || y >= img_.height || coverage <= 0) return;
  uint8_t* p = img_.row(y) + static_cast<size_t>(x) * 4;
  const float k = clamp01(coverage) * (c.a / 255.0f);
  p[0] = static_cast<uint8_t>(p[0] + (c.r - p[0]) * k + 0.5f);
  p[1] = static_cast<uint8_t>(p[1] + (c.g - p[1]) * k + 0.5f);
  p[2] = static_cast<uint8_t>(p[2] + (c.b - p[2]) * k + 0.5f);
  p[3] = 255;
}

void Canvas::fill_rect(float x0, float y0, float x1, float y1, snowy::Rgba c) {
  for (int y = std::max(0, int(y0)); y < std::min(img_.height, int(std::ceil(y1))); ++y)
    for (int x = std::max(0, int(x0)); x < std::min(img_.width, int(std::ceil(x1))); ++x)
      blend(x, y, c, 1);
}

void Canvas::stroke(P a, P b, float width, snowy::Rgba c) {
  const float h = width / 2 + 1;
  const int x0 = int(std::floor(std::min(a.x, b.x) - h)),
            x1 = int(std::ceil(std::max(a.x, b.x) + h));
  const int y0 = int(std::floor(std::min(a.y, b.y) - h)),
            y1 = int(std::ceil(std::max(a.y, b.y) + h));
  // Coverage falls from 1 to 0 over one pixel centred on the edge: at width 4 it is 1 up to
  // distance 1.5, 0.5 at 2 and 0 from 2.5. The box's margin of width / 2 + 1 holds that ramp.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      blend(x, y, c, width / 2 - segment_distance(x + 0.5f, y + 0.5f, a, b) + 0.5f);
}

void Canvas::polyline(const std::vector<P>& points, float width, snowy::Rgba c, bool closed) {
  for (size_t i = 0; i + 1 < points.size(); ++i) stroke(points[i], points[i + 1], width, c);
  // Two points are not closed, since that would draw the same segment again.
  if (closed && points.size() > 2) stroke(points.back(), points.front(), width, c);
}

void Canvas::disc(P o, float r, snowy::Rgba c) {
  for (int y = int(o.y - r - 1); y <= int(o.y + r + 1); ++y)
    for (int x = int(o.x - r - 1); x <= int(o.x + r + 1); ++x) {
      const float d = std::hypot(x + 0.5f - o.x, y + 0.5f - o.y);
      blend(x, y, c, r - d + 0.5f);
    }
}

void Canvas::ring(P o, float r, float width, snowy::Rgba c) {
  const float h = r + width / 2 + 1;
  for (int y = int(o.y - h); y <= int(o.y + h); ++y)
    for (int x = int(o.x - h); x <= int(o.x + h); ++x) {
      const float d = std::hypot(x + 0.5f - o.x, y + 0.5f - o.y);
      // Distance is taken from the circle of radius r, so the width lies half inside and half
      // outside it.
      blend(x, y, c, width / 2 - std::fabs(d - r) + 0.5f);
    }
}

void Canvas::fill_polygon(const std::vector<P>& pts, snowy::Rgba c) {
  if (pts.size() < 3) return;
  float y_min = pts[0].y, y_max = pts[0].y;
  for (const P& p : pts) y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
  std::vector<float> xs;
  for (int y = std::max(0, int(y_min)); y <= std::min(img_.height - 1, int(y_max)); ++y) {
    const float sy = y + 0.5f;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const P a = pts[i], b = pts[(i + 1) % pts.size()];
      // Counting an end on the scanline as above it makes a shared vertex cross consistently, so
      // crossings come in pairs. Horizontal edges never pass the test, which keeps the divisor
      // from being zero.
      if ((a.y <= sy) != (b.y <= sy)) xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    std::sort(xs.begin(), xs.end());
    // Fills pixels whose centres lie between paired crossings: 2.3 to 5.7 gives x from 2 to 5.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = std::max(0, int(std::ceil(xs[i] - 0.5f)));
           x <= std::min(img_.width - 1, int(xs[i + 1] - 0.5f)); ++x)
        blend(x, y, c, 1);
  }
}

void Canvas::shape(const std::vector<P>& points, float width, snowy::Rgba line, snowy::Rgba fill) {
  fill_polygon(points, fill);
  polyline(points, width, line, true);
}

void Canvas::circle_shape(P centre, float r, float width, snowy::Rgba line, snowy::Rgba fill) {
  disc(centre, r, fill);
  ring(centre, r, width, line);
}

float Canvas::text(float x, float y, const std::string& utf8, int size, snowy::Rgba c, bool bold) {
  snowy::UiFont* font = snowy::ui_font();
  if (!font) return 0;
  float pen = x;
  for (char32_t cp : snowy::decode_utf8(utf8)) {
    const snowy::GlyphBitmap* g = font->glyph(cp, size, bold);
    if (!g) continue;
    // Only the drawing position is rounded; pen keeps its fraction, so rounding errors do not add
    // up along the text.
    const int left = int(std::lround(pen)) + g->left, top = int(std::lround(y)) - g->top;
    for (int gy = 0; gy < g->height; ++gy)
      for (int gx = 0; gx < g->width; ++gx)
        blend(left + gx, top + gy, c, g->coverage[size_t(gy) * g->width + gx] / 255.0f);
    pen += g->advance;
  }
  return pen - x;
}

float Canvas::measure(const std::string& utf8, int size, bool bold) {
  snowy::UiFont* font = snowy::ui_font();
  return font ? font->measure(snowy::decode_utf8(utf8), size, bold) : 0;
}

void Canvas::flood(int sx, int sy, const std::function<snowy::Rgba(int, int)>& colour,
                   int threshold) {
  const int w = img_.width, h = img_.height;
  auto light = [&](int x, int y) {
    const uint8_t* p = img_.row(y) + size_t(x) * 4;
    return p[0] >= threshold && p[1] >= threshold && p[2] >= threshold;
  };
  if (sx < 0 || sy < 0 || sx >= w || sy >= h || !light(sx, sy)) return;
  std::vector<uint8_t> seen(size_t(w) * h, 0);
  std::vector<std::pair<int, int>> stack{{sx, sy}};
  std::vector<std::pair<int, int>> region;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // A pixel can be pushed by several neighbours, so bounds, seen and brightness are checked when
    // it is popped.
    if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * w + x] || !light(x, y)) continue;
    seen[size_t(y) * w + x] = 1;
    region.push_back({x, y});
    stack.push_back({x + 1, y});
    stack.push_back({x - 1, y});
    stack.push_back({x, y + 1});
    stack.push_back({x, y - 1});
  }
  // Colour after the search, so the colours never stop the fill.
  for (auto [x, y] : region) {
    uint8_t* p = img_.row(y) + size_t(x) * 4;
    // Keep the anti-aliased fringe of a line a little darker, as crayon meets ink.
    const float keep = (p[0] + p[1] + p[2]) / (3 * 255.0f);
    const snowy::Rgba c = colour(x, y);
    p[0] = uint8_t(c.r * keep + 0.5f), p[1] = uint8_t(c.g * keep + 0.5f),
    p[2] = uint8_t(c.b * keep + 0.5f);
  }
}

std::vector<P> rect_points(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Turn 0 puts the first point straight above the centre, and the rest follow clockwise on screen
// because y grows downwards.
std::vector<P> regular(P o, float r, int n, float turn) {
  std::vector<P> out;
  for (int i = 0; i < n; ++i) {
    const float a = (turn + 360.0f * i / n) * std::numbers::pi_v<float> / 180;
    out.push_back({o.x + r * std::sin(a), o.y - r * std::cos(a)});
  }
  return out;
}

std::vector<P> star_points(P o, float r_out, float r_in, int n, float turn) {
  std::vector<P> out;
  // Outer and inner points alternate every 180 / n degrees, starting with an outer one; n = 5
  // gives ten points 36 degrees apart.
  for (int i = 0; i < 2 * n; ++i) {
    const float a = (turn + 180.0f * i / n) * std::numbers::pi_v<float> / 180;
    const float r = i % 2 ? r_in : r_out;
    out.push_back({o.x + r * std::sin(a), o.y - r * std::cos(a)});
  }
  return out;
}

}  // namespace make_sheet
