#pragma once
// SmoothCameraOrbit: pointer control of its camera around a target point: button 0 drags the
// orbit, button 2 with Left Alt and Left Control drags the zoom, the wheel zooms, and after
// `autoRotate` idle seconds the camera turns slowly by itself. Rotation and distance are damped.

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace snowy {
class GameObject;
}

class SmoothCameraOrbit : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SmoothCameraOrbit";
  static constexpr const char* kTargetName = "Cam Target";

  snowy::Ref<snowy::GameObject> target;
  snowy::Vec3 targetOffset;
  float distance = 5;
  float maxDistance = 20;
  float minDistance = 0.6f;
  float xSpeed = 200;
  float ySpeed = 200;
  int32_t yMinLimit = -80;
  int32_t yMaxLimit = 80;
  int32_t zoomRate = 40;
  float panSpeed = 0.3f;
  float zoomDampening = 5;
  float autoRotate = 1;
  float xDeg = 0, yDeg = 0;
  float currentDistance = 0, desiredDistance = 0;
  snowy::Quat currentRotation{0, 0, 0, 0}, desiredRotation{0, 0, 0, 0}, rotation{0, 0, 0, 0};
  snowy::Vec3 position;
  float idleTimer = 0, idleSmooth = 0;

  // An angle below -360 gets 360 added, then one above 360 gets 360 taken off; then the result is
  // clamped to [min, max].
  static float ClampAngle(float angle, float min, float max);

  // Each time the component is enabled, and again when the scene starts: Init.
  void on_enable() override { Init(); }
  void start() override { Init(); }
  // After every other per-frame step: the pointer steps.
  void late_update() override;
  void declare_fields(snowy::Fields& fields) override;

  void Init();

 private:
  void turn(float dt, float rate);
};
