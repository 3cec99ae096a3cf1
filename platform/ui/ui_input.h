#pragma once
// What the UI toolkit tells the rest of the engine about input: whether a screen point lies on
// the UI, so that a gesture or a scene touch can leave those points to the screens.

#include "platform/core/math.h"

namespace snowy {

class World;

// True when a screen point (engine coordinates: pixels, origin at the bottom-left corner, +y up,
// as Input reports touches) lies on a shown, touchable element of an active screen package.
// The same test as a click's (see hit_test in ui_panel.h).
bool is_over_ui(const World& world, Vec2 screen_position);

}  // namespace snowy
