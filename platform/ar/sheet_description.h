#pragma once
// A printable sheet as the app ships it: assets/sheets/NAME.png (the reference picture) and
// assets/sheets/NAME.json, its description:
//
//   {
//     "name": "train",                 // the reference image name
//     "picture": "train.png",          // next to the JSON file
//     "width_m": 0.210,                // printed width in metres
//     "colouring_area": {"x": 150, "y": 420, "width": 940, "height": 1010}  // pixels of the
//   }                                  // picture, x from the left, y from the top
//
// load_sheet reads both files into a reference image whose texture is named after the sheet.
// The detector's features of the picture are stored beside them as NAME.features.yml.gz (see
// sheet_features.h; tools/make_frames/make_features.cpp writes it).

#include <optional>
#include <string>

#include "platform/ar/reference_image_library.h"
#include "platform/core/math.h"
#include "platform/render/image.h"

namespace snowy::ar {

// A rectangle of a picture in pixels: x from the left edge, y from the top edge.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct SheetDescription {
  std::string name;
  std::string picture;  // file name of the picture, relative to the description's folder
  float width_m = 0;
  PixelRect colouring_area;
};

struct LoadedSheet {
  SheetDescription description;
  ReferenceImage reference;  // reference.picture is named description.name
  std::string error;         // "" on success; a readable reason otherwise
  bool ok() const { return error.empty(); }
};

// Parses a description; nullopt and a reason in `error` when it is not one.
std::optional<SheetDescription> parse_sheet_description(const std::string& json,
                                                        std::string& error);
// Reads NAME.json and its picture. Bad or missing files give an error, never a crash.
LoadedSheet load_sheet(const std::string& json_path);

// Where a point of the picture (pixels, x from the left, y from the top) lies in the sheet frame
// (see tracking.h) of a sheet printed `width_m` wide: y is 0.
Vec3 sheet_point(int picture_width, int picture_height, float width_m, float px, float py);

}  // namespace snowy::ar
