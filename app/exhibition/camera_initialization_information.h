#pragma once
// CameraInitializationInformation: puts its camera object at a fixed world pose each time the
// component becomes enabled (also when its object becomes active), so that a ride camera can be
// reset to its starting view.

#include "platform/core/component.h"
#include "platform/core/math.h"

class CameraInitializationInformation : public snowy::Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  snowy::Vec3 Point;    // world position, metres
  snowy::Vec3 Rotaion;  // world rotation, Euler angles in degrees (z, then x, then y)

  static constexpr std::string_view kClassName = "CameraInitializationInformation";
  void declare_fields(snowy::Fields& fields) override;

  // Each time the component becomes active and enabled: applies the pose.
  void on_enable() override;
};
