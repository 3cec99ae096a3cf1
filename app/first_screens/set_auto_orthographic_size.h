#pragma once
// SetAutoOrthographicSize: keeps its object's camera's orthographic size at five times the
// object's world scale along y.

#include "platform/core/component.h"

class SetAutoOrthographicSize : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SetAutoOrthographicSize";
  // Every frame.
  void update() override;
};
