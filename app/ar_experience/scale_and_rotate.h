#pragma once
// ScaleAndRotate: lets the user turn the model with one finger (about its own vertical axis, one
// degree per pixel of horizontal movement, the pitch held at 20 degrees) and resize it with two
// (the change of the fingers' distance, in hundreds of pixels, added to each scale component).
// Touches that lie on the UI are left to the UI.

#include "platform/core/component.h"
#include "platform/core/input.h"

class ScaleAndRotate : public snowy::Component {
 public:
  static constexpr float kPitchDegrees = 20;
  static constexpr float kPixelsPerScaleUnit = 100;
  static constexpr float kMinimumScale = 0.05f;

  // --- State -----------------------------------------------------------------------------------
  // The first and second touch of the last frame that had two or more (positions only are used).
  snowy::Touch oldTouch1, oldTouch2;

  static constexpr std::string_view kClassName = "ScaleAndRotate";
  // oldTouch1, oldTouch2: their positions, "x y" in screen pixels.
  void declare_fields(snowy::Fields& fields) override;

  // Every frame: one finger turns, two or more scale.
  void update() override;

 private:
  void turn(const snowy::Touch& touch);
  void pinch(const snowy::Touch& t0, const snowy::Touch& t1);
};
