#include "platform/ar/camera_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace snowy::ar {
namespace {

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

CameraIntrinsics pinhole_intrinsics(int width, int height, float long_side_fov) {
  CameraIntrinsics k;
  k.width = width;
  k.height = height;
  const float half = 0.5f * static_cast<float>(std::max(width, height));
  k.focal_length = half / std::tan(long_side_fov * std::numbers::pi_v<float> / 360.0f);
  k.principal_point = {0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height)};
  return k;
}

// Fixed point (16 fractional bits) versions of the BT.601 full-range coefficients; rounding
// adds half a unit before the shift. A frame is converted on every change, so this stays cheap.
namespace {
constexpr int32_t kHalf = 1 << 15;
inline uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline uint8_t luma_of(int32_t r, int32_t g, int32_t b) {
  return clamp_byte((19595 * r + 38470 * g + 7471 * b + kHalf) >> 16);
}
}  // namespace

void rgba_to_yuv(const Image& rgba, std::vector<uint8_t>& luma, std::vector<uint8_t>& chroma) {
  const int w = rgba.width, h = rgba.height;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  luma.resize(static_cast<size_t>(w) * h);
  chroma.resize(static_cast<size_t>(cw) * ch * 2);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = rgba.row(y);
    uint8_t* out = luma.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 4) out[x] = luma_of(p[0], p[1], p[2]);
  }
  for (int by = 0; by < ch; ++by) {
    const int y0 = 2 * by, y1 = y0 + 1 < h ? y0 + 1 : y0;
    const uint8_t* r0 = rgba.row(y0);
    const uint8_t* r1 = rgba.row(y1);
    uint8_t* out = chroma.data() + static_cast<size_t>(by) * cw * 2;
    for (int bx = 0; bx < cw; ++bx, out += 2) {
      const int x0 = 2 * bx, x1 = x0 + 1 < w ? x0 + 1 : x0;
      // The mean of the block, in quarters: the coefficients below divide by 4 again.
      const int32_t r = r0[4 * x0] + r0[4 * x1] + r1[4 * x0] + r1[4 * x1];
      const int32_t g = r0[4 * x0 + 1] + r0[4 * x1 + 1] + r1[4 * x0 + 1] + r1[4 * x1 + 1];
      const int32_t b = r0[4 * x0 + 2] + r0[4 * x1 + 2] + r1[4 * x0 + 2] + r1[4 * x1 + 2];
      out[0] = clamp_byte(((128 << 18) - 11058 * r - 21710 * g + 32768 * b + (kHalf << 2)) >> 18);
      out[1] = clamp_byte(((128 << 18) + 32768 * r - 27439 * g - 5329 * b + (kHalf << 2)) >> 18);
    }
  }
}

Image yuv_to_rgba(int width, int height, const std::vector<uint8_t>& luma,
                  const std::vector<uint8_t>& chroma) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  if (width <= 0 || height <= 0 || luma.size() != static_cast<size_t>(width) * height ||
      chroma.size() != static_cast<size_t>(cw) * ch * 2)
    return Image();
  Image out(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = out.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      const float l = luma[static_cast<size_t>(y) * width + x];
      const uint8_t* c = chroma.data() + (static_cast<size_t>(y / 2) * cw + x / 2) * 2;
      const float cb = c[0] - 128.0f, cr = c[1] - 128.0f;
      p[0] = to_byte(l + 1.402f * cr);
      p[1] = to_byte(l - 0.344136f * cb - 0.714136f * cr);
      p[2] = to_byte(l + 1.772f * cb);
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace snowy::ar
