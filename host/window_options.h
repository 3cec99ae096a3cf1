#pragma once
// What `snowy run` is told on its command line.

#include <optional>
#include <string>
#include <vector>

#include "platform/core/screen.h"
#include "platform/services/config.h"

namespace snowy::host {

// Where the device's camera image comes from.
struct CameraChoice {
  enum class Kind { synthetic, webcam, photo, video };
  Kind kind = Kind::synthetic;
  int webcam_index = 0;  // webcam[:N]
  std::string file;      // photo:FILE, video:FILE
};

struct WindowOptions {
  int screen_width = 750, screen_height = 1334;
  ScreenOrientation orientation = ScreenOrientation::portrait;
  CameraChoice camera;
  std::string sheet;  // a picture of the coloured sheet for the synthetic camera ("" = none)
  bool local_stub = false;
  std::string assets_dir;
  std::string data_dir;  // the device's folders ("" = the desktop's own, XDG)
  AppConfig config;
  std::string scene;        // open this scene (build index or name) instead of the launch scene
  int frames = 0;           // stop after this many frames (0 = until the window closes)
  bool stats = false;       // print the frame statistics at the end
  std::string capture_png;  // write the window's last picture here at the end
  bool echo_log = false;    // the app's log lines also on standard error (--log)
};

// Reads the options of `snowy run` (after the command word). The configuration file
// (ASSETS/config/snowy.conf unless --config) and its overrides are read too. Returns the options,
// or nothing with `error` saying what is wrong. `default_assets` is the source tree's assets/.
std::optional<WindowOptions> parse_window_options(const std::vector<std::string>& args,
                                                  const std::string& default_assets,
                                                  std::string& error);

// Parses "webcam", "webcam:N", "photo:FILE", "video:FILE" or "synthetic".
std::optional<CameraChoice> parse_camera_choice(const std::string& text, std::string& error);

// Parses "portrait", "portrait_upside_down", "landscape_left", "landscape_right" or 1..4.
std::optional<ScreenOrientation> parse_orientation(const std::string& text);

extern const char* const kRunUsage;

}  // namespace snowy::host
