#pragma once
// Touch gestures that move a camera, or the mount that carries one: they act on their own
// object's local pose. Touches that went down on the UI are left to the UI.
//
//   CameraRotateGesture   one finger dragged: turns the object, sideways about the vertical
//                         (yaw) and up and down (pitch, kept within min_pitch..max_pitch).
//   CameraMoveGesture3D   two fingers: pinching apart moves the object forward along its view,
//                         together moves it back; dragging both moves it sideways and up and
//                         down. It stays within max_distance of where it stood when enabled.
//
// Both work in update(), from the touches of the frame, while active and enabled.

#include <set>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snowy {

class Fields;

class CameraRotateGesture : public Component {
 public:
  float degrees_per_pixel = 0.15f;
  float min_pitch = -60, max_pitch = 75;  // degrees, + looks down

  std::string_view type_name() const override { return "CameraRotateGesture"; }
  void declare_fields(Fields& fields) override;
  void update() override;

 private:
  std::set<int> ui_fingers_;  // fingers that went down on the UI
};

class CameraMoveGesture3D : public Component {
 public:
  float metres_per_pixel = 0.02f;
  float max_distance = 12;  // metres from the pose at enabling

  std::string_view type_name() const override { return "CameraMoveGesture3D"; }
  void declare_fields(Fields& fields) override;
  void on_enable() override;
  void update() override;

 private:
  Vec3 origin_;
  std::set<int> ui_fingers_;
};

}  // namespace snowy
