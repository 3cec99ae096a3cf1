#pragma once
// WheelRotation: turns a wheel of the AR train about its own z axis by a fixed angle every frame
// while the character-animation controller lets the wheels turn.

#include "platform/core/component.h"

class WheelRotation : public snowy::Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  float speet = 10;  // degrees per frame, not scaled by the frame's time

  static constexpr std::string_view kClassName = "WheelRotation";
  void declare_fields(snowy::Fields& fields) override;

  // Every frame: turns the wheel when the World's CharacterAnimationController::animationController
  // exists and its IsRotation is set.
  void update() override;
};
