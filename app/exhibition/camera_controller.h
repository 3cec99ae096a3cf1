#pragma once
// 摄像头控制器: on a trigger volume along the ride; when a ride camera enters, it switches the
// ride screen's water and tunnel overlays as the volume's scene values say.

#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/physics/collider.h"

namespace snowy {
class Fields;
}

class 摄像头控制器 : public snowy::Component, public snowy::TriggerListener {
 public:
  bool 摄像头开关 = false;   // passed to the tunnel overlays; true hides them
  bool 水下效果 = false;     // passed to the underwater overlay; true hides it
  std::string 状态;          // "进入水里" or "离开水" act on the underwater overlay
  std::string 隧道中的状态;  // "隧道进入水中", "从水中离开", anything else hides both

  static constexpr std::string_view kClassName = "摄像头控制器";
  void declare_fields(snowy::Fields& fields) override;

  void on_trigger_enter(snowy::Collider* other) override;
};
