#pragma once
// 水下画面控制器: on an underwater trigger volume; keeps the ride screen's underwater overlay as
// the volume says while a ride camera is inside, and turns it the other way when it leaves.

#include <string_view>

#include "platform/core/component.h"
#include "platform/physics/collider.h"

namespace snowy {
class Fields;
}

class 水下画面控制器 : public snowy::Component, public snowy::TriggerListener {
 public:
  bool 水下效果 = false;  // true hides the underwater overlay while inside

  static constexpr std::string_view kClassName = "水下画面控制器";
  void declare_fields(snowy::Fields& fields) override;

  void on_trigger_stay(snowy::Collider* other) override;
  void on_trigger_exit(snowy::Collider* other) override;
};
