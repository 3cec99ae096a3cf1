/*
 * Turns touches into changes of the object's local rotation and scale. update() does nothing when
 * there is no touch or the first finger is over the UI; otherwise it passes a single touch to
 * turn() or the first two to pinch(), which remembers their positions to measure the next frame
 * against.
 */
#include "app/ar_experience/scale_and_rotate.h"

#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/ui_input.h"

namespace {
float distance(snowy::Vec2 a, snowy::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void ScaleAndRotate::declare_fields(snowy::Fields& fields) {
  fields.add("oldTouch1", oldTouch1.position);
  fields.add("oldTouch2", oldTouch2.position);
}

void ScaleAndRotate::update() {
  const snowy::Input& input = world().input();
  if (input.touch_count() == 0) return;
  if (snowy::is_over_ui(world(), input.touch(0).position)) return;
  if (input.touch_count() == 1)
    turn(input.touch(0));
  else
    pinch(input.touch(0), input.touch(1));
}

void ScaleAndRotate::turn(const snowy::Touch& touch) {
  snowy::GameObject& model = object();
  // About its own y axis; dragging to the right turns by a negative angle.
  model.local_rotation =
      model.local_rotation * snowy::Quat::axis_angle({0, 1, 0}, -touch.delta_position.x);
  // Turning about a tilted axis also alters pitch and roll, so only the yaw is kept and the other
  // two are set back to 20 and 0.
  const float yaw = model.local_euler_angles().y;
  model.set_local_euler_angles({kPitchDegrees, yaw, 0});
}

void ScaleAndRotate::pinch(const snowy::Touch& t0, const snowy::Touch& t1) {
  // The second finger's first frame only records positions; otherwise the change would be measured
  // from an earlier gesture and the model would jump.
  if (t1.phase == snowy::TouchPhase::began) {
    oldTouch2 = t1;
    oldTouch1 = t0;
    return;
  }
  const float old_distance = distance(oldTouch1.position, oldTouch2.position);
  const float new_distance = distance(t0.position, t1.position);
  // Fingers moving from 200 to 250 pixels apart give 0.5, so a scale of 1 becomes 1.5.
  const float delta = (new_distance - old_distance) / kPixelsPerScaleUnit;
  snowy::GameObject& model = object();
  const snowy::Vec3 candidate{model.local_scale.x + delta, model.local_scale.y + delta,
                              model.local_scale.z + delta};
  // If one component would fall below the minimum, none changes, which keeps the differences
  // between the axes.
  if (candidate.x >= kMinimumScale && candidate.y >= kMinimumScale && candidate.z >= kMinimumScale)
    model.local_scale = candidate;
  oldTouch1 = t0;
  oldTouch2 = t1;
}
