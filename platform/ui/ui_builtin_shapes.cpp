/*
 * Turns a shape name into a list of vector shapes, in coordinates where y grows downwards. Four
 * small helpers fill in a VectorShape so that its points, colour and width sit where
 * draw_vector_shape in ui_draw.cpp looks for them for that type. builtin_shape compares the name
 * and appends the parts back to front, because they are painted in list order and later ones cover
 * earlier ones.
 */
#include "platform/ui/ui_builtin_shapes.h"

#include <cmath>
#include <numbers>

namespace snowy {
namespace {

VectorShape rect(float x, float y, float w, float h, float r, Rgba c) {
  VectorShape s;
  s.type = VectorShape::Type::rect;
  s.points = {x, y, w, h};
  s.radius = r;
  s.fill = c;
  return s;
}
VectorShape ellipse(float cx, float cy, float rx, float ry, Rgba c) {
  VectorShape s;
  s.type = VectorShape::Type::ellipse;
  s.points = {cx, cy, rx, ry};
  s.fill = c;
  return s;
}
VectorShape polygon(std::vector<float> points, Rgba c) {
  VectorShape s;
  s.type = VectorShape::Type::polygon;
  s.points = std::move(points);
  s.fill = c;
  return s;
}
// A line keeps its colour in stroke and its thickness in width; stroke_width is the outline of the
// other types and is not read for lines.
VectorShape line(std::vector<float> points, float width, Rgba c) {
  VectorShape s;
  s.type = VectorShape::Type::line;
  s.points = std::move(points);
  s.width = width;
  s.stroke = c;
  return s;
}

}  // namespace

std::optional<std::vector<VectorShape>> builtin_shape(std::string_view name, Rgba c, Rgba c2) {
  using std::numbers::pi;
  std::vector<VectorShape> out;
  if (name == "circle") {
    out.push_back(ellipse(50, 50, 48, 48, c));
  } else if (name == "star") {
    std::vector<float> p;
    // Corners lie 36 degrees apart and alternate between radius 49 and 20. The first angle is -90
    // degrees, which points up, so i = 0 gives the tip (50, 4). The centre is at y = 53 because
    // the lower tips reach down only to about 92.6.
    for (int i = 0; i < 10; ++i) {
      double a = -pi / 2 + i * pi / 5;
      double r = i % 2 ? 20 : 49;
      p.push_back(static_cast<float>(50 + r * std::cos(a)));
      p.push_back(static_cast<float>(53 + r * std::sin(a)));
    }
    out.push_back(polygon(std::move(p), c));
  } else if (name == "heart") {
    std::vector<float> p;
    // The curve has y growing upwards, hence the minus on y. At t = 0 its y is 5, which puts the
    // notch at 46 - 14 = 32; at t = pi it is -17, which puts the lower tip at 93.6.
    for (int i = 0; i < 48; ++i) {
      double t = 2 * pi * i / 48;
      double x = 16 * std::pow(std::sin(t), 3);
      double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
      p.push_back(static_cast<float>(50 + x * 2.8));
      p.push_back(static_cast<float>(46 - y * 2.8));
    }
    out.push_back(polygon(std::move(p), c));
  } else if (name == "snowflake") {
    for (int i = 0; i < 6; ++i) {
      double a = i * pi / 3;
      float ex = static_cast<float>(50 + 44 * std::cos(a)),
            ey = static_cast<float>(50 + 44 * std::sin(a));
      out.push_back(line({50, 50, ex, ey}, 6, c));
      float bx = static_cast<float>(50 + 26 * std::cos(a)),
            by = static_cast<float>(50 + 26 * std::sin(a));
      // Two twigs leave each arm at radius 26, turned 45 degrees to either side. For i = 0 the arm
      // ends at (94, 50) and the twigs run from (76, 50) to about (85.9, 40.1) and (85.9, 59.9).
      for (double side : {-1.0, 1.0}) {
        double b = a + side * pi / 4;
        out.push_back(line({bx, by, static_cast<float>(bx + 14 * std::cos(b)),
                            static_cast<float>(by + 14 * std::sin(b))},
                           5, c));
      }
    }
    out.push_back(ellipse(50, 50, 8, 8, c));
  } else if (name == "arrow_left") {
    out.push_back(line({66, 14, 30, 50, 66, 86}, 14, c));
  } else if (name == "arrow_right") {
    out.push_back(line({34, 14, 70, 50, 34, 86}, 14, c));
  } else if (name == "cross") {
    out.push_back(line({22, 22, 78, 78}, 12, c));
    out.push_back(line({78, 22, 22, 78}, 12, c));
  } else if (name == "check") {
    out.push_back(line({18, 52, 40, 74, 84, 28}, 13, c));
  } else if (name == "camera") {
    out.push_back(rect(34, 16, 32, 16, 5, c));
    out.push_back(rect(8, 26, 84, 60, 12, c));
    // The order makes the lens: a disc of radius 21 in c2, then one of radius 13 in c on top,
    // leaves a ring 8 wide.
    out.push_back(ellipse(50, 56, 21, 21, c2));
    out.push_back(ellipse(50, 56, 13, 13, c));
    out.push_back(ellipse(79, 38, 4, 4, c2));
  } else if (name == "home") {
    out.push_back(polygon({50, 8, 94, 48, 6, 48}, c));
    // The walls start at y = 44, above the roof's base at 48, so the overlap leaves no seam.
    out.push_back(rect(18, 44, 64, 48, 4, c));
    out.push_back(rect(42, 62, 16, 30, 3, c2));
  } else if (name == "train") {
    out.push_back(rect(4, 34, 62, 40, 8, c));    // carriage
    out.push_back(rect(58, 14, 34, 60, 8, c));   // cab
    out.push_back(rect(52, 8, 46, 10, 4, c));    // cab roof
    out.push_back(rect(14, 18, 12, 18, 3, c));   // chimney
    out.push_back(rect(66, 24, 18, 16, 4, c2));  // cab window
    out.push_back(rect(14, 44, 14, 12, 3, c2));  // windows
    out.push_back(rect(36, 44, 14, 12, 3, c2));
    for (float wx : {20.0f, 46.0f, 76.0f}) {
      out.push_back(ellipse(wx, 80, 12, 12, c));
      out.push_back(ellipse(wx, 80, 5, 5, c2));
    }
  } else if (name == "gift") {
    out.push_back(rect(12, 42, 76, 50, 6, c));
    out.push_back(rect(6, 28, 88, 18, 5, c));
    out.push_back(rect(44, 28, 12, 64, 0, c2));
    out.push_back(ellipse(38, 20, 12, 8, c2));
    out.push_back(ellipse(62, 20, 12, 8, c2));
  } else if (name == "corners") {
    out.push_back(line({4, 24, 4, 4, 24, 4}, 5, c));
    out.push_back(line({76, 4, 96, 4, 96, 24}, 5, c));
    out.push_back(line({96, 76, 96, 96, 76, 96}, 5, c));
    out.push_back(line({24, 96, 4, 96, 4, 76}, 5, c));
  } else {
    // An unknown name gives nullopt rather than an empty list, so the caller can tell it from a
    // drawing.
    return std::nullopt;
  }
  return out;
}

}  // namespace snowy
