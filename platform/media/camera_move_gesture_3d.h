#pragma once
// CameraMoveGesture3D: two fingers move the object (a camera, or the mount that carries one) in
// its local pose: pinching apart moves it forward along its view, together moves it back;
// dragging both moves it sideways and up and down. It stays within max_distance of where it
// stood when enabled. Touches that went down on the UI are left to the UI. It works in update(),
// from the touches of the frame, while active and enabled.

#include <set>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snowy {

class Fields;

class CameraMoveGesture3D : public Component {
 public:
  float metres_per_pixel = 0.02f;
  float max_distance = 12;  // metres from the pose at enabling

  static constexpr std::string_view kClassName = "CameraMoveGesture3D";
  void declare_fields(Fields& fields) override;
  void on_enable() override;
  void update() override;

 private:
  Vec3 origin_;
  std::set<int> ui_fingers_;  // fingers that went down on the UI
};

}  // namespace snowy
