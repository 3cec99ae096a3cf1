/*
 * Paints each video frame from its time alone: the landscape, then the train, then the snow in
 * front of both. The clip carries draw_frame as its callback, so no pictures are stored here.
 * Since the landscape covers every pixel and no function keeps state, frames can be drawn in any
 * order. The landscape and the train each work out the ground line, three quarters down the frame,
 * and must agree on it.
 */
#include "scenes/train_video.h"

#include <algorithm>
#include <cmath>

#include "platform/media/video_clip.h"

namespace {

using snowy::Image;
using snowy::Rgba;

// x1 and y1 are exclusive. Clipping to the frame lets the train be drawn while partly or wholly
// outside it; a rectangle with nothing left inside draws nothing.
void fill_rect(Image& frame, int x0, int y0, int x1, int y1, Rgba c) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, frame.width), y1 = std::min(y1, frame.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) frame.set(x, y, c);
}

// Night sky fading to a snowy ground, with the station lamps.
void draw_landscape(Image& frame) {
  const int ground = frame.height * 3 / 4;
  for (int y = 0; y < frame.height; ++y) {
    const float t = float(y) / float(ground);
    const Rgba sky{uint8_t(12 + 30 * t), uint8_t(24 + 50 * t), uint8_t(60 + 80 * t), 255};
    const Rgba snow{226, 236, 250, 255};
    for (int x = 0; x < frame.width; ++x) frame.set(x, y, y < ground ? sky : snow);
  }
  fill_rect(frame, 0, ground + 4, frame.width, ground + 6, {120, 130, 150, 255});  // the rails
  for (int lamp = 0; lamp < 3; ++lamp) {
    const int x = 20 + lamp * 44;
    fill_rect(frame, x, ground - 26, x + 2, ground, {60, 60, 70, 255});
    fill_rect(frame, x - 2, ground - 30, x + 4, ground - 25, {255, 226, 122, 255});
  }
}

// The train enters from the left, stops at the station between 6 and 10 seconds, and rides on.
float train_x(double seconds, int width) {
  // In a 128-pixel frame the stop is 44.8. At -60 the 55-pixel train is still out of sight;
  // leaving at 30 pixels a second, its tail passes the right edge near 12.8 s.
  const double stop = width * 0.35;
  if (seconds < 6) return float(-60 + (stop + 60) * seconds / 6);
  if (seconds < 10) return float(stop);
  return float(stop + (seconds - 10) * 30);
}

void draw_train(Image& frame, float x, double seconds) {
  const int ground = frame.height * 3 / 4;
  const int left = int(std::lround(x));
  fill_rect(frame, left, ground - 14, left + 26, ground, {70, 130, 220, 255});            // coach
  fill_rect(frame, left + 29, ground - 16, left + 52, ground, {232, 65, 60, 255});        // engine
  fill_rect(frame, left + 45, ground - 23, left + 49, ground - 16, {40, 40, 46, 255});    // chimney
  fill_rect(frame, left + 52, ground - 10, left + 55, ground - 6, {255, 240, 170, 255});  // lamp
  for (int w = 0; w < 4; ++w)
    fill_rect(frame, left + 4 + w * 14, ground - 2, left + 9 + w * 14, ground + 3,
              {30, 30, 36, 255});
  // A puff of steam that climbs and fades every second.
  const double phase = seconds - std::floor(seconds);
  fill_rect(frame, left + 44, ground - 28 - int(phase * 12), left + 51,
            ground - 23 - int(phase * 12),
            {uint8_t(250 - 60 * phase), uint8_t(250 - 60 * phase), 255, 255});
}

void draw_snow(Image& frame, double seconds) {
  for (int flake = 0; flake < 40; ++flake) {
    const int column = (flake * 37) % frame.width;
    // fmod wraps the flake back to the top row. Adding the width below keeps a leftward sway from
    // column 0 from giving a negative x, as nothing clips this set call.
    const double fall = std::fmod(seconds * (12 + flake % 7) + flake * 11.0, frame.height);
    const int x = (column + int(std::sin(seconds + flake) * 3) + frame.width) % frame.width;
    frame.set(x, int(fall), {255, 255, 255, 255});
  }
}

void draw_frame(double seconds, Image& frame) {
  draw_landscape(frame);
  draw_train(frame, train_x(seconds, frame.width), seconds);
  draw_snow(frame, seconds);
}

}  // namespace

std::shared_ptr<snowy::VideoClip> make_train_video() {
  auto clip = std::make_shared<snowy::VideoClip>();
  clip->name = "雪夜快线";
  clip->duration_ms = train_video::kDurationMs;
  clip->width = train_video::kWidth;
  clip->height = train_video::kHeight;
  clip->frame_rate = train_video::kFrameRate;
  clip->draw_frame = draw_frame;
  return clip;
}
