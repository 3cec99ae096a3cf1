/*
 * Reads the window options, checks the UI font, opens the window and hands control to its loop,
 * whose result becomes the exit code. Bad options or a missing font give 2, a window that cannot
 * open gives 1.
 */
#include "cli/run_command.h"

#include <iostream>

#include "host/sdl_window.h"
#include "host/window_app.h"
#include "platform/ui/ui_font.h"

int run_window_command(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << "usage:\n" << snowy::host::kRunUsage;
      return 0;
    }
  std::string error;
  auto options = snowy::host::parse_window_options(args, SNOWY_SOURCE_DIR "/assets", error);
  if (!options) {
    std::cerr << "snowy: " << error << "\nusage:\n" << snowy::host::kRunUsage;
    return 2;
  }
  // Done before the window opens, so a font problem ends the command without one appearing.
  if (std::string e = snowy::ensure_ui_font(); !e.empty()) {
    std::cerr << "snowy: " << e << "\n";
    return 2;
  }
  auto app = snowy::host::WindowApp::open(*options, std::cerr, error);
  if (!app) {
    std::cerr << "snowy run: " << error << "\n";
    if (snowy::host::is_no_display_error(error))
      std::cerr << "  (without a display the app runs in the simulator: snowy play FILE.scn or "
                   "snowy demo)\n";
    return 1;
  }
  return app->run();
}

const char* run_window_usage() { return snowy::host::kRunUsage; }
