#include "platform/ui/ui_input.h"

#include "platform/core/world.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

bool is_over_ui(const World& world, Vec2 p) {
  // The UI measures from the top-left corner, rows going down.
  const float from_top = static_cast<float>(world.screen().height) - p.y;
  return point_on_ui(world, p.x, from_top);
}

}  // namespace snowy
