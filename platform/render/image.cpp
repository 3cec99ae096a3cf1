/*
 * Fills a new picture with one colour and reads or writes single pixels at byte (y * width + x) *
 * 4; callers keep x and y inside the picture.
 */
#include "platform/render/image.h"

namespace snowy {

Image::Image(int w, int h, Rgba fill) : width(w), height(h) {
  // A negative side counts as zero here, giving an empty buffer.
  pixels.resize(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = fill.r;
    pixels[i + 1] = fill.g;
    pixels[i + 2] = fill.b;
    pixels[i + 3] = fill.a;
  }
}

Rgba Image::at(int x, int y) const {
  const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::set(int x, int y, Rgba c) {
  uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

}  // namespace snowy
