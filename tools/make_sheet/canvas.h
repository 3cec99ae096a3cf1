#pragma once
// A small anti-aliased drawing surface over an RGBA picture, for printable sheets: strokes,
// circles, polygons, flood fills and text. Coordinates are pixels, x from the left, y from the
// top; pixel centres at (x + 0.5, y + 0.5).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace make_sheet {

struct P {
  float x = 0, y = 0;
};

class Canvas {
 public:
  explicit Canvas(snowy::Image& image) : img_(image) {}
  snowy::Image& image() { return img_; }

  void fill_rect(float x0, float y0, float x1, float y1, snowy::Rgba c);
  // A line of the given width with round ends.
  void stroke(P a, P b, float width, snowy::Rgba c);
  void polyline(const std::vector<P>& points, float width, snowy::Rgba c, bool closed = false);
  void disc(P centre, float r, snowy::Rgba c);
  void ring(P centre, float r, float width, snowy::Rgba c);
  // Even-odd fill of a polygon (edges not smoothed: outline it afterwards).
  void fill_polygon(const std::vector<P>& points, snowy::Rgba c);
  // A shape filled white and outlined: the line art's building block.
  void shape(const std::vector<P>& points, float width, snowy::Rgba line, snowy::Rgba fill);
  void circle_shape(P centre, float r, float width, snowy::Rgba line, snowy::Rgba fill);
  // Text with its baseline starting at (x, y); returns the advance. Needs the UI font.
  float text(float x, float y, const std::string& utf8, int size, snowy::Rgba c, bool bold = false);
  float measure(const std::string& utf8, int size, bool bold = false);
  // Fills the region of near-white pixels connected to the seed with colour(x, y); the pixels of
  // lines (darker than the threshold) bound it.
  void flood(int x, int y, const std::function<snowy::Rgba(int, int)>& colour, int threshold = 200);

 private:
  void blend(int x, int y, snowy::Rgba c, float coverage);
  snowy::Image& img_;
};

std::vector<P> rect_points(float x0, float y0, float x1, float y1);
std::vector<P> regular(P centre, float r, int n, float turn_degrees);
std::vector<P> star_points(P centre, float r_out, float r_in, int n, float turn_degrees);

}  // namespace make_sheet
