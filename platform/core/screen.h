#pragma once
// The device's screen and application settings as the app sees them.

namespace snowy {

enum class ScreenOrientation {
  portrait = 1,
  portrait_upside_down = 2,
  landscape_left = 3,
  landscape_right = 4
};

struct Screen {
  int width = 750;    // pixels
  int height = 1334;  // pixels
  ScreenOrientation orientation = ScreenOrientation::portrait;
  int sleep_timeout = -1;  // seconds; -1 never sleeps
};

}  // namespace snowy
