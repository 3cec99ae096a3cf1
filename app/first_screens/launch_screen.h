#pragma once
// The launch scene's only behaviour: the platform opens build index 0 at launch, and this opens
// the first screen at the end of the first frame (docs/scenes.md, "Launch flow"):
// - a launch that names a screen (LaunchIntent: a link to it) opens that screen;
// - else, on a device where the AR datasets were never extracted (a fresh install), the AR entry
//   screen: the usage notes and the printable sheet, which a family needs first;
// - else the intro loader.
// Both first screens lead to the home screen.

#include "platform/core/component.h"

class LaunchScreen : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "LaunchScreen";
  // Called before the first frame's update of the launch scene.
  void start() override;
  // The build index of the first screen for a plain launch on this device.
  static int first_screen(const snowy::World& world);
};
