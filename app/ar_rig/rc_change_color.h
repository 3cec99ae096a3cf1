#pragma once
// RC_Change_Color: tints its object's material with one of three fixed colours; blue at start.

#include <cstdint>

#include "platform/core/component.h"

class RC_Change_Color : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "RC_Change_Color";
  RC_Change_Color();

  // Called once before the first frame of this component: applies ColorBlue.
  void start() override { ColorBlue(); }

  void ColorRed();
  void ColorGreen();
  void ColorBlue();

 private:
  void tint(uint8_t r, uint8_t g, uint8_t b);
};
