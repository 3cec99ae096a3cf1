#include "platform/media/camera_gestures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/ui_input.h"

namespace snowy {
namespace {

// The fingers of this frame that did not go down on the UI. Fingers that go down on the UI are
// remembered in `ui_fingers` until they go up.
std::vector<const Touch*> free_touches(World& world, std::set<int>& ui_fingers) {
  std::vector<const Touch*> out;
  for (const Touch& t : world.input().touches()) {
    if (t.phase == TouchPhase::began && is_over_ui(world, t.position))
      ui_fingers.insert(t.finger_id);
    const bool on_ui = ui_fingers.count(t.finger_id) != 0;
    if (t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled) {
      ui_fingers.erase(t.finger_id);
      continue;
    }
    if (!on_ui) out.push_back(&t);
  }
  return out;
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void CameraRotateGesture::declare_fields(Fields& fields) {
  fields.add("degreesPerPixel", degrees_per_pixel);
  fields.add("minPitch", min_pitch);
  fields.add("maxPitch", max_pitch);
}

void CameraRotateGesture::update() {
  std::vector<const Touch*> touches = free_touches(world(), ui_fingers_);
  if (touches.size() != 1 || touches[0]->phase != TouchPhase::moved) return;
  const Vec2 d = touches[0]->delta_position;
  Vec3 euler = object().local_euler_angles();
  float pitch = euler.x > 180 ? euler.x - 360 : euler.x;
  // Dragging up (+y on the screen) tilts the view up, as if the finger pulled the scene down.
  pitch = std::clamp(pitch - d.y * degrees_per_pixel, min_pitch, max_pitch);
  const float yaw = euler.y + d.x * degrees_per_pixel;
  object().set_local_euler_angles({pitch, yaw, euler.z});
}

void CameraMoveGesture3D::declare_fields(Fields& fields) {
  fields.add("metresPerPixel", metres_per_pixel);
  fields.add("maxDistance", max_distance);
}

void CameraMoveGesture3D::on_enable() { origin_ = object().local_position; }

void CameraMoveGesture3D::update() {
  std::vector<const Touch*> touches = free_touches(world(), ui_fingers_);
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
  Vec3 move = r.rotate({0, 0, 1}) * (pinch * metres_per_pixel) -
              r.rotate({1, 0, 0}) * (drag.x * metres_per_pixel) -
              r.rotate({0, 1, 0}) * (drag.y * metres_per_pixel);
  Vec3 next = object().local_position + move;
  const Vec3 offset = next - origin_;
  const float len = length(offset);
  if (len > max_distance && len > 0) next = origin_ + offset * (max_distance / len);
  object().local_position = next;
}

}  // namespace snowy
