#pragma once
// Colours as shaders see them: four floats, nominally 0..1 (r, g, b, a). Byte colours (0..255)
// convert with from_bytes / to_rgba, rounding to the nearest byte and clamping.

#include <cmath>
#include <cstdint>

#include "platform/render/image.h"

namespace snowy {

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color from_bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  static constexpr Color from_rgba(Rgba c) { return from_bytes(c.r, c.g, c.b, c.a); }

  Rgba to_rgba() const { return {to_byte(r), to_byte(g), to_byte(b), to_byte(a)}; }
  // NaN reads as 0 (it fails the first comparison), so no input gives an out-of-range
  // conversion. Comparisons rather than std::fmin/fmax: those are library calls per pixel.
  static uint8_t to_byte(float v) {
    v = v > 0.0f ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
  }

  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace snowy
