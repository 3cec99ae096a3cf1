#pragma once
// 图片动态获取更新, the texture refresher of a ride scene: on the ride animator's object (tagged
// "场景"), called by the lap animation at the end of every lap. It halts the train, counts the
// lap, asks the ride screen for another entry every second lap, and starts the next departure.

#include <cstdint>
#include <string_view>

#include "platform/core/component.h"

namespace snowy {
class Fields;
}

class 图片动态获取更新 : public snowy::Component {
 public:
  int32_t 圈数 = 2;  // lap counter; the entry is refreshed at a lap end when it equals 2

  static constexpr const char* kTag = "场景";
  static constexpr float kNextDepartureSeconds = 3;

  图片动态获取更新();
  static constexpr std::string_view kClassName = "图片动态获取更新";
  void declare_fields(snowy::Fields& fields) override;

  // The lap end (an event of the lap animation).
  void UpdateImage();
};
