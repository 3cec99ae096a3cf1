#pragma once
// The home screen: buttons into the AR experience and the scan-and-submit screen, three station
// buttons that announce the arriving train and open the station 5 seconds later, and the
// countdown to the launch of the online exhibition.

#include <string>

#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/services/http_await.h"
#include "platform/ui/ui_screen.h"

class HomeUI : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "HomeUI";
  snowy::UiNode* main = nullptr;  // root of the screen package of the panel on this object
  std::string serial;             // station scene that the delayed switch opens

  HomeUI();
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // Called once when the scene starts, before the first frame's update: housekeeping of the
  // settings keys, layout, click handlers.
  void start() override;
  // Every frame: the countdown, and the bar that fills while a station opens.
  void update() override;

  void 日期计算();
  // Loads the station scene named by `serial` at the moment it runs.
  void 切换场景();
  // Arrival notice and entry lookup; started by every station click.
  snowy::Task 火车编号();

  static constexpr const char* kCountdownTarget = "2021-06-01 09:00:00";
  static constexpr float kOpeningBarWidth = 400;  // design units, under "列车抵达文字提示"

 private:
  void on_station(std::string scene_name);
  void show_text(const char* child_name, const std::string& text);
  void fill_opening_bar();

  snowy::UiScreen screen_{*this};
  snowy::RequestSlot lookup_slot_;  // one lookup in flight at most
  double opening_seconds_ = -1;     // since the first station click; < 0: no station opening
};
