#pragma once
// The part of `snowy demo` that shows the screens a family meets first: on a fresh install the
// AR entry screen, which saves the printable sheet into the gallery, the information panel with
// the train to turn under a finger (and the orbit camera's readout), the usage notes that lead
// home; on the next launch the landscape intro; and the on-screen watch list of the debug tools.

#include <iosfwd>
#include <string>

namespace snowy::sim {

class Device;

// Launches the app on a fresh device and ends with it on the home screen, telling each step in a
// line and writing a screenshot of each (first-*.png) into out_dir. 0 when every screen came as
// planned, 1 (said in the story) otherwise.
int run_first_screens(Device& device, const std::string& out_dir, std::ostream& out,
                      std::ostream& err);

}  // namespace snowy::sim
