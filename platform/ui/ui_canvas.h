#pragma once
// Anti-aliased 2D drawing onto an Image, for the UI: rounded boxes, ellipses, polygons, lines,
// pictures and coverage masks (text), each placed by an affine transform from the shape's local
// units to screen pixels. Coverage comes from signed distances evaluated at pixel centres, so
// rotated and scaled shapes stay smooth. Colours are blended source-over.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/render/image.h"

namespace snowy {

struct Point2 {
  float x = 0, y = 0;
};

// screen = (a*x + c*y + tx, b*x + d*y + ty)
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotate(float degrees);  // clockwise on screen (y grows downwards)
  // this ∘ o: applies o first, then this.
  Affine operator*(const Affine& o) const;
  Point2 apply(Point2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine inverse() const;       // the identity for a degenerate transform
  float uniform_scale() const;  // pixels per local unit (square root of |determinant|)
  bool axis_aligned() const { return b == 0 && c == 0; }
};

// How a shape is coloured: a colour or a vertical gradient over the shape's local box, times an
// opacity, optionally greyed (the look of something not enabled).
struct Paint {
  Rgba top;
  std::optional<Rgba> bottom;
  float alpha = 1;
  bool grey = false;
};

// Greyed version of a colour: its luminance, pulled towards a mid grey and darkened.
Rgba greyed(Rgba c);

class UiBlendList;

class Canvas {
 public:
  explicit Canvas(Image& target) : target_(target) {}
  // A canvas of the target's size that records its blends into `record` instead of making
  // them (the target's pixels are neither read nor written).
  Canvas(Image& target, UiBlendList* record) : target_(target), record_(record) {}

  void fill_round_rect(const Affine& m, float w, float h, float radius, const Paint& paint);
  // A border of `width` inside the box's edge.
  void stroke_round_rect(const Affine& m, float w, float h, float radius, float width,
                         const Paint& paint);
  void fill_ellipse(const Affine& m, float cx, float cy, float rx, float ry, const Paint& paint);
  void stroke_ellipse(const Affine& m, float cx, float cy, float rx, float ry, float width,
                      const Paint& paint);
  void fill_polygon(const Affine& m, const std::vector<Point2>& points, const Paint& paint);
  // A polyline with round joins and caps.
  void stroke_polyline(const Affine& m, const std::vector<Point2>& points, float width,
                       const Paint& paint);
  // The picture stretched over the local box [0,w] x [0,h], bilinear.
  void draw_image(const Affine& m, const Image& picture, float w, float h, float alpha, bool grey);
  // A coverage mask of mw x mh bytes whose pixels are 1/ppu local units wide, its top-left at
  // the local origin; painted in `color`.
  void draw_mask(const Affine& m, const uint8_t* mask, int mw, int mh, float ppu, Rgba color,
                 float alpha, bool grey);

 private:
  // See the definition: convex shapes fill their inner runs at once; a convex hole (a predicate
  // on local points) is skipped.
  template <class Coverage, class Hole = std::nullptr_t>
  void fill(const Affine& m, float x0, float y0, float x1, float y1, const Paint& paint,
            Coverage coverage, bool convex = false, Hole hole = nullptr);
  void blend(int x, int y, Rgba c, float coverage);
  void fill_run(int x0, int x1, int y, Rgba c, float alpha);
  struct MaskInk {
    int x0, y0, x1, y1;  // texels with coverage, inclusive
  };
  bool draw_mask_on_pixels(const Affine& m, const uint8_t* mask, int mw, int mh, float ppu,
                           const MaskInk& ink, Rgba color, float alpha);
  Image& target_;
  UiBlendList* record_ = nullptr;
};

}  // namespace snowy
