#pragma once
// Control: touch control of the main camera around a target point. One finger orbits a
// perspective camera (or pans an orthographic one); two fingers pinch the distance (or the
// orthographic size). Its state reads out as GUI labels. It sits on the scene's main camera.

#include <string>

#include "app/first_screens/camera_orbit_types.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace snowy {
class Camera;
class GameObject;
}  // namespace snowy

class Control : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "Control";
  static constexpr const char* kTargetName = "Main Camera Target";

  bool canPan = true;
  bool canScale = true;
  MouseSettings mouseSettings{0, 10, 10};
  Range angleRange{0, 90};
  Range distanceRange{1, 1000};
  snowy::Ref<snowy::GameObject> target;
  snowy::Vec2 oldPos1, oldPos2;
  bool m_isSinleFinger = false;
  snowy::Vec3 targetPan, currentPan;
  snowy::Vec2 targetAngles, currentAngles;  // (pitch, yaw) in degrees
  float targetDistance = 0, currentDistance = 0;
  bool getCurrentDA = true;
  float damper = 2;

  // Called once when the scene starts: finds or makes the target, reads the camera's state.
  void start() override;
  // Every frame: the touch steps.
  void update() override;
  // Every GUI pass: the readout.
  void on_gui() override;
  void declare_fields(snowy::Fields& fields) override;

 private:
  snowy::Camera* main_camera() const;
  void read_angles_and_distance();
  void orbit(const snowy::Vec2& movement, float dt);
  void pan(const snowy::Vec2& movement, float dt);
  void pinch(float dt, bool orthographic);
};
