/*
 * Makes the numbers and pixels the camera sources share: frame versions, pinhole intrinsics and
 * YUV to RGBA conversion. Versions come from one atomic counter that starts handing out at 1,
 * which leaves 0 to mean no frame yet.
 */
#include "platform/ar/camera_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace snowy::ar {
namespace {

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

uint64_t new_frame_version() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

CameraIntrinsics pinhole_intrinsics(int width, int height, float long_side_fov) {
  CameraIntrinsics k;
  k.width = width;
  k.height = height;
  const float half = 0.5f * static_cast<float>(std::max(width, height));
  // Dividing by 360 halves the angle and turns it into radians in one step: 1920 pixels at 60
  // degrees give 960 / tan(30) = about 1663.
  k.focal_length = half / std::tan(long_side_fov * std::numbers::pi_v<float> / 360.0f);
  k.principal_point = {0.5f * static_cast<float>(width), 0.5f * static_cast<float>(height)};
  return k;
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
      // Four neighbouring pixels share one pair: at width 5, cw is 3 and x = 4 reads the last pair
      // of its row.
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
