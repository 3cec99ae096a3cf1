#pragma once
// LaunchIntent: how the platform was asked to open the app. A plain launch (the app's icon)
// names no screen; a link to one of the app's screens (a shortcut, a notification, a test that
// starts on a given screen) names its scene. The host installs it into the World before the
// platform opens build index 0; the launch scene reads it once.

#include <string>

namespace snowy {

class World;

struct LaunchIntent {
  std::string scene;  // a scene name, or a build index written as digits; "" for a plain launch
};

}  // namespace snowy
