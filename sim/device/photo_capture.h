#pragma once
// The capture of `snowy capture`: a photo of a coloured sheet in, the rectified colouring area
// out, through the app's own path. A simulated device whose camera sees the photo and whose
// tracking detects the sheet runs an AR rig of that sheet (tracked-image manager, target
// behaviour, region capture, render-to-texture camera) until the sheet is found, then asks the
// render-to-texture camera for its picture, as the app's photo button does.

#include <string>

namespace snowy::sim {

struct PhotoCaptureOptions {
  std::string photo;            // PNG or JPEG
  std::string out;              // the PNG to write
  std::string sheet = "train";  // assets/sheets/NAME.json
  std::string assets_dir;       // the app's packaged assets
};

struct PhotoCaptureResult {
  enum Kind { captured, no_sheet, failed } kind = failed;
  std::string message;  // what happened, for the user
};

PhotoCaptureResult capture_photo(const PhotoCaptureOptions& options);

}  // namespace snowy::sim
