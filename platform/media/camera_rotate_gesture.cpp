#include "platform/media/camera_rotate_gesture.h"

#include <algorithm>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/media/gesture_touches.h"

namespace snowy {

void CameraRotateGesture::declare_fields(Fields& fields) {
  fields.add("degreesPerPixel", degrees_per_pixel);
  fields.add("minPitch", min_pitch);
  fields.add("maxPitch", max_pitch);
}

void CameraRotateGesture::update() {
  std::vector<const Touch*> touches = touches_off_ui(world(), ui_fingers_);
  if (touches.size() != 1 || touches[0]->phase != TouchPhase::moved) return;
  const Vec2 d = touches[0]->delta_position;
  Vec3 euler = object().local_euler_angles();
  float pitch = euler.x > 180 ? euler.x - 360 : euler.x;
  // Dragging up (+y on the screen) tilts the view up, as if the finger pulled the scene down.
  pitch = std::clamp(pitch - d.y * degrees_per_pixel, min_pitch, max_pitch);
  const float yaw = euler.y + d.x * degrees_per_pixel;
  object().set_local_euler_angles({pitch, yaw, euler.z});
}

}  // namespace snowy
