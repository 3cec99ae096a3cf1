#pragma once
// The part of `snowy demo` that shows the AR layer finding the sheet in a photo: a photo of a
// coloured sheet on a desk (drawn by the frame set of tools/make_frames, none of the app's
// renderers), the scan-and-submit screen on a device whose camera sees it and whose tracking
// detects the sheet, and the colouring area captured from it.

#include <iosfwd>
#include <string>

namespace snowy::sim {

struct PhotoDemoOptions {
  std::string out_dir;     // the photo, the screenshots and the captured picture go here
  std::string assets_dir;  // the app's packaged assets (the printed sheet)
};

// Tells each step in a line. 0 when the sheet was found and captured, 1 (said in the story)
// otherwise, 2 when the device could not be set up.
int run_photo_detection(const PhotoDemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace snowy::sim
