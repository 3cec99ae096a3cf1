#pragma once
// VideoClip: a video as the video player plays it: a length, a picture size and frame rate, and
// the frames, drawn on request for a time in the clip.

#include <functional>
#include <string>

#include "platform/render/image.h"

namespace snowy {

struct VideoClip {
  std::string name;
  double duration_ms = 0;
  int width = 0, height = 0;  // pixels of a frame
  double frame_rate = 25;     // frames per second
  // Draws the frame shown at `seconds` into `frame` (already width x height). May be empty: a
  // clip without pictures keeps only its timing.
  std::function<void(double seconds, Image& frame)> draw_frame;

  // The index of the frame shown at a position (0 for a clip without a frame rate).
  long frame_index(double position_ms) const {
    return frame_rate > 0 ? long(position_ms / 1000.0 * frame_rate) : 0;
  }
};

}  // namespace snowy
