#pragma once
// SwitchSceneIntoAr: the intro loader. A landscape screen that stays for 14.5 seconds, fitting its
// layout to the known device resolutions, then turns the device back to portrait and opens the
// home screen. Nothing shortens the wait.

#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class UiNode;
}

class SwitchSceneIntoAr : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SwitchSceneIntoAr";
  static constexpr double kLayoutDelaySeconds = 0.5;
  static constexpr double kShowSeconds = 14;

  snowy::UiNode* Main = nullptr;  // root of the intro screen's UI panel

  // When the object wakes, before any scene start-up: landscape left.
  void awake() override;
  // When the scene starts: the intro.
  void start() override { start_task(StartUp()); }
  void declare_fields(snowy::Fields& fields) override;

  snowy::Task StartUp();

 private:
  snowy::UiScreen screen_{*this};
};
