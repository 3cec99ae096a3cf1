#pragma once
// The one way a scene puts a screen on: an object "UIPanel" carrying the UiPanel of a screen
// package read from the streaming-assets folder. The screen's controller goes on the same object
// and takes the screen through platform/ui/ui_screen.h.

#include <string_view>

namespace snowy {
class GameObject;
class World;
}  // namespace snowy

inline constexpr const char* kScreenPanelName = "UIPanel";

// Creates the panel object at the scene's root on `layer`, its UiPanel showing `package` (a
// file name of assets/ui/ without ".json").
snowy::GameObject& build_screen_panel(snowy::World& world, std::string_view package, int layer = 0);
