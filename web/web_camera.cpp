/*
 * Copies the browser's camera picture into one reused image and notices a refusal. The first
 * acquire() starts the camera; later calls fetch a picture when the page has one. check() does
 * nothing before that first call, and once it has seen a refusal, acquire() only returns the image
 * it already holds.
 */
#include "web/web_camera.h"

#include <cstring>

#include "web/browser_calls.h"

namespace snowy::web {
namespace {

constexpr int kRefused = 3;

// out (h x w) = in (w x h) turned a quarter turn counter-clockwise.
void turn_counter_clockwise(const uint8_t* in, int w, int h, uint8_t* out) {
  const uint32_t* src = reinterpret_cast<const uint32_t*>(in);
  uint32_t* dst = reinterpret_cast<uint32_t*>(out);
  // With w = 2 and h = 3 the top right pixel (x 1, y 0) lands at index 0 and the top left one at
  // 3, the start of the second row.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dst[(w - 1 - x) * h + y] = src[y * w + x];
}

}  // namespace

const ar::CameraImage& WebCamera::acquire(World&) {
  if (!asked_) {
    asked_ = true;
    snowy_web_camera_start(kWidth, kHeight);
  }
  int32_t size[2];
  if (refused_ || !snowy_web_camera_size(size)) return image_;
  int w = size[0], h = size[1];
  frame_.resize(static_cast<size_t>(w) * h * 4);
  if (!snowy_web_camera_frame(frame_.data(), w, h)) return image_;
  bool portrait = h > w;
  int sw = portrait ? h : w, sh = portrait ? w : h;
  image_.format = ar::CameraFormat::rgba;
  if (image_.width != sw || image_.height != sh) {
    image_.width = sw;
    image_.height = sh;
    image_.intrinsics = ar::pinhole_intrinsics(sw, sh);
  }
  std::vector<uint8_t>& pixels = image_.rgba.rewrite();  // the last frame may still be shown
  pixels.resize(frame_.size());
  if (portrait)
    turn_counter_clockwise(frame_.data(), w, h, pixels.data());
  else
    std::memcpy(pixels.data(), frame_.data(), frame_.size());
  // Rises only with new pixels: the early returns above leave image and version as they were.
  ++image_.version;
  return image_;
}

void WebCamera::check() {
  if (refused_ || !asked_ || snowy_web_camera_state() != kRefused) return;
  refused_ = true;
  char why[256];
  snowy_web_camera_error(why, sizeof why);
  if (on_refused) on_refused(why);
}

}  // namespace snowy::web
