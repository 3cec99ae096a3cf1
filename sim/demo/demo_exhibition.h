#pragma once
// The part of `snowy demo` that follows one entry through the virtual exhibition: the station
// that a home-screen button opens, the ride screen's lookup, the train wearing the entry's own
// picture, two ride cameras, the information drawer, the laps and the next entry.

#include <iosfwd>
#include <string>

namespace snowy::sim {

class Device;
class EntryStub;

struct ExhibitionRoadOptions {
  std::string out_dir;       // screenshots go here
  std::string picture_path;  // the entry's picture, as the entry server hands it out (PNG)
  std::string entry_number;  // the number the station looks up (the one the upload stored)
};

// Runs on a device whose home screen has just announced the train of `entry_number` (a station
// button was pressed, the switch is under way). 0 when the train rode its laps wearing the
// entry's picture and the next entry came; 1 (said in the story) otherwise.
int run_exhibition_road(Device& device, EntryStub& stub, const ExhibitionRoadOptions& options,
                        std::ostream& out, std::ostream& err);

}  // namespace snowy::sim
