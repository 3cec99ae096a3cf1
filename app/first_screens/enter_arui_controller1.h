#pragma once
// EnterAruiController1: the information panel, with a shop area and a product area. It locks the
// screen to portrait, fits the panel to the known device screen sizes, and keeps the content of
// each area as wide as its list.

#include "platform/core/component.h"
#include "platform/core/task.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class UiNode;
}

class EnterAruiController1 : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "EnterAruiController1";
  snowy::UiNode* Main = nullptr;  // root of the UI panel on this object

  // When the object is created: portrait.
  void awake() override;
  // When the scene starts: the fitting task.
  void start() override { start_task(StartUp()); }
  // Every frame once Main is set: the content widths.
  void update() override;
  void declare_fields(snowy::Fields& fields) override;

  snowy::Task StartUp();

 private:
  void match_list_width(const char* area, const char* list);

  snowy::UiScreen screen_{*this};
};
