#pragma once
// CameraRotateGesture: one finger dragged turns the object (a camera, or the mount that carries
// one) in its local pose: sideways about the vertical (yaw) and up and down (pitch, kept within
// min_pitch..max_pitch). Touches that went down on the UI are left to the UI. It works in
// update(), from the touches of the frame, while active and enabled.

#include <set>
#include <string_view>

#include "platform/core/component.h"

namespace snowy {

class Fields;

class CameraRotateGesture : public Component {
 public:
  float degrees_per_pixel = 0.15f;
  float min_pitch = -60, max_pitch = 75;  // degrees, + looks down

  static constexpr std::string_view kClassName = "CameraRotateGesture";
  void declare_fields(Fields& fields) override;
  void update() override;

 private:
  std::set<int> ui_fingers_;  // fingers that went down on the UI
};

}  // namespace snowy
