#pragma once
// The part of `snowy demo` that follows one entry from the home screen through the
// scan-and-submit screen: the coloured sheet before the camera, the photo, the preview, both form
// pages, the upload to the loopback stub, the entry number, and back home.

#include <iosfwd>
#include <string>

#include "platform/render/image.h"

namespace snowy::sim {

class Device;
class EntryStub;

struct RoadOptions {
  std::string out_dir;     // the captured picture and a screenshot of every page go here
  std::string assets_dir;  // where the printed sheet's picture is read from
};

// Runs the road on a device that shows the home screen, telling each step in a line. 0 when the
// entry number came back and the home screen is shown again, 1 (said in the story) otherwise.
int run_entry_road(Device& device, EntryStub& stub, const RoadOptions& options, std::ostream& out,
                   std::ostream& err);

// The same road against a real entry server (the device's configured one): the number shown is
// the one the server gave.
int run_entry_road_to_server(Device& device, const RoadOptions& options, std::ostream& out,
                             std::ostream& err);

// The printed sheet as a child might colour it: each white shape of the colouring area filled
// with one colour (big open areas sky blue, small ones crayon colours in turn), the lines kept.
Image coloured_sheet(const Image& sheet, int area_x, int area_y, int area_width, int area_height);

}  // namespace snowy::sim
