#pragma once
// FrameSet: camera frames of a printed sheet as a child coloured it, lying on a desk, for
// measuring sheet detection. Drawn with OpenCV alone (none of the app's renderers): the sheet is
// coloured with crayon-like strokes and flat-filled areas, warped under perspective onto a
// desk-like background with clutter, partly covered by a hand-like shape, lit unevenly, blurred
// as by a lens, given sensor noise and compressed as JPEG. Frames without any sheet show the same
// kinds of desks, clutter, hands and other papers.
//
// Every frame depends only on the seed and its index, so a set is the same on every machine and a
// test can draw any part of it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace snowy::frames {

// The light of the room a frame is taken in. Mixed: the set's own, a random mildly warm or cold,
// mildly uneven light (0.6 to 1.1 of plain). Plain: white and even. Warm: a filament lamp.
// Cool: an overcast window. Dim: under half of plain. Uneven: a lamp on one side, bright on one
// edge and a third of that on the other.
enum class RoomLight { mixed, plain, warm, cool, dim, uneven };
inline constexpr RoomLight kRoomLights[] = {RoomLight::mixed, RoomLight::plain, RoomLight::warm,
                                            RoomLight::cool,  RoomLight::dim,   RoomLight::uneven};
const char* to_string(RoomLight light);

struct FrameSetOptions {
  uint32_t seed = 13;
  int width = 640, height = 480;
  float horizontal_fov = 60;  // degrees across the width: the lens (30 to 90 in the tests)
  int colourings = 6;         // different colourings of the sheet, used in turn
  float sheet_width_m = 0.210f;
};

// Where the sheet lies in a frame. Pixel coordinates with pixel centres at integers.
struct SheetTruth {
  // Corners of the whole sheet: top left, top right, bottom right, bottom left (as printed).
  std::array<cv::Point2f, 4> corners{};
  float coverage = 0;   // share of the frame the sheet covers (0..1)
  float tilt = 0;       // degrees between the sheet's normal and the line of sight of its centre
  bool inside = false;  // all four corners inside the frame
  int colouring = 0;    // which colouring the sheet wears
};

struct Frame {
  cv::Mat bgr;                // width x height, 8-bit BGR, decoded from `jpeg`
  std::vector<uint8_t> jpeg;  // the frame as the camera stored it
  bool has_sheet = false;
  SheetTruth truth;
};

class FrameSet {
 public:
  // `sheet_bgr` is the printed sheet, `colouring_area` its colouring area in its pixels.
  FrameSet(cv::Mat sheet_bgr, cv::Rect colouring_area, FrameSetOptions options = {});

  const FrameSetOptions& options() const { return options_; }
  // Focal length and principal point of the frames' camera (pixel centres at integers).
  cv::Matx33d camera_matrix() const;

  // The whole sheet in colouring k (BGR, the printed sheet's size).
  const cv::Mat& coloured_sheet(int k) const { return coloured_[k % coloured_.size()]; }
  // The colouring area of colouring k, as the child left it.
  cv::Mat true_colouring(int k) const { return coloured_sheet(k)(area_).clone(); }
  cv::Rect colouring_area() const { return area_; }

  // Frame i with the sheet. Every seventh frame lets the sheet run over the frame's edge
  // (truth.inside false); the others hold it whole, covering 15 to 60 % of the frame, tilted by
  // up to 60 degrees. The same frame in another light differs in its light alone.
  Frame sheet_frame(int i, RoomLight light = RoomLight::mixed) const;
  // Frame i without a sheet.
  Frame empty_frame(int i) const;

 private:
  cv::Mat colour_sheet(uint32_t seed) const;

  FrameSetOptions options_;
  cv::Mat sheet_;
  cv::Rect area_;
  std::vector<cv::Mat> coloured_;
};

// Reads the sheet's description and picture (NAME.json beside NAME.png); throws
// std::runtime_error with the reason when they cannot be read.
struct PrintedSheet {
  cv::Mat bgr;
  cv::Rect colouring_area;
  std::string name;
};
PrintedSheet read_printed_sheet(const std::string& json_path);

// Zero-mean normalised cross-correlation of the grey levels of two pictures of the same size,
// both blurred by a Gaussian of `sigma` pixels first.
double blurred_grey_zncc(const cv::Mat& a_bgr, const cv::Mat& b_bgr, double sigma = 2.0);

}  // namespace snowy::frames
