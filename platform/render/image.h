#pragma once
// An 8-bit RGBA picture in memory, rows top to bottom, 4 bytes a pixel (r, g, b, a).
// This is the format of every read-back, screenshot and PNG the app writes or decodes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snowy {

// The largest picture side the app decodes. Every decoder of outside bytes (PNG files, the ride
// screen's downloaded pictures) refuses a header that claims more, before it takes any pixel
// memory: a hostile header may claim any size in a few dozen bytes. Every picture of the app (the
// printed sheet, captures, entries) fits; at the bound a picture takes 64 MiB as RGBA.
inline constexpr int kMaxPictureSide = 4096;

// True when a picture of width × height pixels is within kMaxPictureSide on both sides.
inline bool within_picture_bound(int64_t width, int64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide;
}

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  Image() = default;
  Image(int w, int h, Rgba fill = {0, 0, 0, 255});

  bool empty() const { return width <= 0 || height <= 0; }
  Rgba at(int x, int y) const;
  void set(int x, int y, Rgba c);
  uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

}  // namespace snowy
