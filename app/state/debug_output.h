#pragma once
// 调试输出: writes a given text to the app log as an error line; for binding to events of scene
// objects (DebugData with one argument).

#include <string>

#include "platform/core/component.h"

class 调试输出 : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "调试输出";
  调试输出();
  void DebugData(const std::string& text);
};
