#pragma once
// ColourScore: how true the colours of captures are, by room light: the median CIEDE2000 between
// a capture and the colouring as the child painted it, for the capture as cut out of the frame,
// after one per-channel gain on the paper white, and after the local light correction of the
// app's region capture (platform/ar/print_light_correction.h).
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/frames/frame_set.h"
#include "platform/ar/print_light_correction.h"

namespace snowy::frames {

class ColourScore {
 public:
  // `printed_sheet`: the sheet as printed (BGR); captures are compared at the app's texture
  // width, and the light is read from a probe of the app's probe width.
  ColourScore(const FrameSet& set, const cv::Mat& printed_sheet, int texture_width = 512,
              int probe_width = 192);

  struct Differences {
    double as_cut, paper_gain, corrected;  // median ΔE00 of one capture
  };
  // Scores the colouring area of `frame` cut through `homography` (sheet picture to frame).
  Differences add(RoomLight light, const Frame& frame, const cv::Matx33d& homography);

  // One line per light and one over all: frames, then the median over frames of each figure.
  std::string table() const;
  // The median over every frame scored, of each figure.
  Differences median_over_all() const;

 private:
  const FrameSet& set_;
  cv::Size texture_, probe_;
  cv::Rect probe_area_;
  ar::PrintReference reference_;
  std::map<RoomLight, std::vector<Differences>> scores_;
};

}  // namespace snowy::frames
