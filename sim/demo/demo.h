#pragma once
// `snowy demo`: a short, readable story of the app on a simulated device, for people who want
// to see it work without writing a scenario.

#include <iosfwd>
#include <string>

namespace snowy::sim {

struct DemoOptions {
  std::string out_dir = "snowy-demo";          // screenshots and the device's folders go here
  std::string assets_dir;                      // the app's packaged assets
  std::string partner_page_1, partner_page_2;  // from the configuration file
  std::ostream* out = nullptr;                 // the story; nullptr = standard output
  std::ostream* err = nullptr;                 // why it could not run; nullptr = standard error
};

// Runs the story and tells it in a few lines. 0 when it ran as told, 1 when the app did something
// else along the way (said in the story), 2 when the device could not be set up.
int run_demo(const DemoOptions& options);

}  // namespace snowy::sim
