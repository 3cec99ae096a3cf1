#pragma once
// Print light correction: a picture of a known print (the colouring area of a sheet, cut out of
// a camera image) put back into plain white light. The print itself carries what is needed:
// where it is plain paper or light print that nobody colours (the sheet around the colouring
// area), a picture of it shows the light falling there (the white point), and solid dark print
// shows how far the camera lifts black (the black point). The light is a smooth field across the
// sheet (a bilinear surface per channel), so a lamp on one side is taken out locally, and the
// child's colours come out as they are on the paper in plain white light.
//
// The light is read from a probe: a picture of the colouring area and a band of the sheet around
// it (light_probe_area), cut out of the camera image the same way as the capture.
//
// A picture in plain white light is left as it is: there the field is 1 and the black point 0.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ar/sheet_description.h"
#include "platform/render/image.h"

namespace snowy::ar {

// The colouring area grown by a band on each side, within the sheet's picture: what a light
// probe shows.
PixelRect light_probe_area(const PixelRect& colouring_area, int sheet_width, int sheet_height);

// The print at a probe's size, with the places where the estimation reads the light.
class PrintReference {
 public:
  PrintReference() = default;
  // `sheet`: the sheet's picture as printed (RGBA8); `colouring_area` in its pixels; the probe
  // shows light_probe_area(colouring_area, ...) at probe_width × probe_height.
  PrintReference(const Image& sheet, const PixelRect& colouring_area, int probe_width,
                 int probe_height);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  struct Place {
    int x, y;                    // probe pixel
    float u, v;                  // the colouring area's coordinates, -1..1 across it
    std::array<float, 3> print;  // the print's RGB there, 0..1
  };
  // Plain or light print around the colouring area, no edge near: where the light shows.
  const std::vector<Place>& paper() const { return paper_; }
  // Inside solid dark print: where the camera's black shows.
  const std::vector<Place>& ink() const { return ink_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<Place> paper_, ink_;
};

// The light over the colouring area: per channel a bilinear surface in the area's coordinates
// (u, v, -1..1 across it): c0 + c1 u + c2 v + c3 u v; and one black point, the share of the
// light that the camera adds to every pixel.
struct PrintLight {
  std::array<std::array<float, 4>, 3> field{};  // RGB
  float black = 0;
  bool valid = false;

  // The light of channel c at (u, v), 0.05..1.5.
  float at(int c, float u, float v) const;
};

// The local light from a probe (RGBA8 at the reference's size, rows top to bottom). Not valid
// when the probe shows too little of the sheet to tell, or plain white light.
PrintLight estimate_print_light(std::span<const uint8_t> probe, const PrintReference& reference);
// One per-channel gain for the whole area from the paper white, without black point: the plain
// white balance that the local estimate is measured against.
PrintLight estimate_paper_gain(std::span<const uint8_t> probe, const PrintReference& reference);

// Divides the light out of a picture of the colouring area (RGBA8, width × height), in place;
// nothing happens for a light that is not valid.
void remove_print_light(std::span<uint8_t> rgba, int width, int height, const PrintLight& light);

}  // namespace snowy::ar
