#pragma once
// FrameStats: where a window's frames spend their time, for the speed figures: a histogram of
// frame times and the share of drawing (the World's frame: the app, rendering, the UI), the
// camera's capture and presenting (upload to the window and the swap).
//
// Times are of the work of each frame, without the wait that paces frames to the display.

#include <array>
#include <cstdint>
#include <ostream>

namespace snowy::host {

struct FrameTimes {
  double work = 0;     // seconds from the frame's first event to its present returning
  double capture = 0;  // of which: the camera frame (acquire)
  double present = 0;  // of which: upload of the screen picture to the window and the swap
};

class FrameStats {
 public:
  // Upper bounds of the histogram's bins, milliseconds; the last bin takes the rest.
  static constexpr std::array<double, 8> kBinLimitsMs = {4, 8, 12, 16.7, 25, 33.3, 50, 100};

  void record(const FrameTimes& frame);
  // Frames per second that the work alone would allow (frames / work time).
  double work_fps() const;
  // Frames per second actually shown (frames / wall time between the first and last record).
  double shown_fps() const;
  uint64_t frames() const { return frames_; }
  // The histogram and the shares, as a few lines of text.
  void print(std::ostream& out) const;
  // Starts counting afresh (after a warm-up, a scene change).
  void reset() { *this = FrameStats(); }

 private:
  uint64_t frames_ = 0;
  double work_ = 0, capture_ = 0, present_ = 0, worst_ = 0;
  double first_wall_ = -1, last_wall_ = 0;
  std::array<uint64_t, kBinLimitsMs.size() + 1> bins_{};
};

}  // namespace snowy::host
