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
  // Seconds of no touch before the screen dims and sleeps, or one of the two special values.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;  // whatever the device's settings say
  int sleep_timeout = kSystemSetting;
};

}  // namespace snowy
