#pragma once
// The part of `snowy demo` that plays the AR experience (the home screen's 童趣魔箱): the panel
// appears and starts recognition, the sheet is found and the train stands on it in its colours,
// the sheet leaves and the train stays, a finger turns it, two fingers grow it, the lights change,
// the horn unlocks, and back home.

#include <iosfwd>
#include <string>

namespace snowy::sim {

class Device;

struct ArExperienceOptions {
  std::string out_dir;     // a screenshot of every step goes here (ar-*.png)
  std::string assets_dir;  // where the printed sheet's picture is read from
};

// Runs the part on a device that shows the home screen, telling each step in a line. 0 when it
// ends on the home screen again, 1 (said in the story) otherwise.
int run_ar_experience(Device& device, const ArExperienceOptions& options, std::ostream& out,
                      std::ostream& err);

}  // namespace snowy::sim
