#pragma once
// The part of `snowy demo` that opens the virtual exhibition from the home screen's
// 綫上虛擬展覽 button: the entry selection screen, a typed entry number whose map-layout lookup
// opens the exhibition map it names with the entry's picture on the train, and the random display.

#include <iosfwd>
#include <string>

namespace snowy::sim {

class Device;
class EntryStub;

struct SelectionRoadOptions {
  std::string out_dir;       // screenshots go here
  std::string entry_number;  // the number typed on the selection screen (the one the upload stored)
  std::string random_reply;  // the entry-layout reply for an empty number (six fields)
};

// Runs on a device showing a station's ride screen. 0 when both the typed number and the random
// display opened an exhibition map whose train wears a picture; 1 (said in the story) otherwise.
int run_selection_road(Device& device, EntryStub& stub, const SelectionRoadOptions& options,
                       std::ostream& out, std::ostream& err);

}  // namespace snowy::sim
