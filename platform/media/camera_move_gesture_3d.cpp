/*
 * Turns two-finger touches into a shift of the object's local position. Each update works out
 * where both fingers were from their deltas, takes the change in their spacing and their mean
 * drag, and adds the resulting step to the pose. The step is held within a sphere around the
 * position that on_enable records, so enabling again recentres that sphere.
 */
#include "platform/media/camera_move_gesture_3d.h"

#include <cmath>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/media/gesture_touches.h"

namespace snowy {
namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void CameraMoveGesture3D::declare_fields(Fields& fields) {
  fields.add("metresPerPixel", metres_per_pixel);
  fields.add("maxDistance", max_distance);
}

void CameraMoveGesture3D::on_enable() { origin_ = object().local_position; }

void CameraMoveGesture3D::update() {
  std::vector<const Touch*> touches = touches_off_ui(world(), ui_fingers_);
  if (touches.size() != 2) return;
  const Touch& a = *touches[0];
  const Touch& b = *touches[1];
  if (a.phase != TouchPhase::moved && b.phase != TouchPhase::moved) return;
  const Vec2 a0{a.position.x - a.delta_position.x, a.position.y - a.delta_position.y};
  const Vec2 b0{b.position.x - b.delta_position.x, b.position.y - b.delta_position.y};
  const float pinch = distance(a.position, b.position) - distance(a0, b0);
  const Vec2 drag{(a.delta_position.x + b.delta_position.x) / 2,
                  (a.delta_position.y + b.delta_position.y) / 2};

  // Along the object's own axes, expressed in its parent's space.
  const Quat r = object().local_rotation;
  // At 0.02 metres per pixel, fingers spread by 100 pixels move it 2 metres forward. The drag
  // terms are subtracted, so the object moves against the fingers.
  Vec3 move = r.rotate({0, 0, 1}) * (pinch * metres_per_pixel) -
              r.rotate({1, 0, 0}) * (drag.x * metres_per_pixel) -
              r.rotate({0, 1, 0}) * (drag.y * metres_per_pixel);
  Vec3 next = object().local_position + move;
  const Vec3 offset = next - origin_;
  const float len = length(offset);
  // An overshoot is pulled back along its own direction: 15 metres out with a limit of 12 scales
  // the offset by 0.8.
  if (len > max_distance && len > 0) next = origin_ + offset * (max_distance / len);
  object().local_position = next;
}

}  // namespace snowy
