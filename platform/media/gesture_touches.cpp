/*
 * Filters the frame's touches for a gesture, with a finger set the caller keeps between frames, so
 * a touch begun on the UI stays excluded after sliding off it.
 */
#include "platform/media/gesture_touches.h"

#include "platform/core/world.h"
#include "platform/ui/ui_input.h"

namespace snowy {

std::vector<const Touch*> touches_off_ui(World& world, std::set<int>& ui_fingers) {
  std::vector<const Touch*> out;
  for (const Touch& t : world.input().touches()) {
    if (t.phase == TouchPhase::began && is_over_ui(world, t.position))
      ui_fingers.insert(t.finger_id);
    const bool on_ui = ui_fingers.count(t.finger_id) != 0;
    if (t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled) {
      // Forgotten here so that a later touch with the same id is judged afresh.
      ui_fingers.erase(t.finger_id);
      continue;
    }
    if (!on_ui) out.push_back(&t);
  }
  return out;
}

}  // namespace snowy
