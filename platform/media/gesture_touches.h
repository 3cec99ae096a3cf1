#pragma once
// The touches a gesture component may act on: those of the frame that did not go down on the UI.

#include <set>
#include <vector>

#include "platform/core/input.h"

namespace snowy {

class World;

// The fingers of this frame that did not go down on the UI. Fingers that go down on the UI are
// remembered in `ui_fingers` until they go up.
std::vector<const Touch*> touches_off_ui(World& world, std::set<int>& ui_fingers);

}  // namespace snowy
