#include "app/first_screens/enter_arui_controller1.h"

#include "app/first_screens/screen_size_table.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/services.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"

namespace {
constexpr double kLayoutDelaySeconds = 0.5;
}

void EnterAruiController1::awake() {
  world().screen().orientation = snowy::ScreenOrientation::portrait;
}

snowy::Task EnterAruiController1::StartUp() {
  auto* panel = object().get<snowy::UiPanel>();
  Main = panel ? panel->root() : nullptr;
  if (!Main) {
    snowy::services(world()).log->error("EnterAruiController1: the screen package is missing");
    co_return;
  }
  co_await snowy::seconds(kLayoutDelaySeconds);
  const snowy::Screen& screen = world().screen();
  const screen_sizes::Adjustment a = screen_sizes::adjustment_for(screen.width, screen.height);
  if (a.side == screen_sizes::Side::width) Main->set_width(Main->width() + a.amount);
  if (a.side == screen_sizes::Side::height) Main->set_height(Main->height() + a.amount);
  if (a.portrait_entry)
    panel->set_content_scale(750, 1334, snowy::MatchMode::width_or_height);
  else
    panel->set_content_scale(1334, 750, snowy::MatchMode::width_or_height);
}

void EnterAruiController1::match_list_width(const char* area, const char* list) {
  snowy::UiNode* holder = Main->child(area);
  snowy::UiNode* items = holder ? holder->child(list) : nullptr;
  snowy::UiNode* first = items ? items->item(0) : nullptr;
  if (snowy::UiNode* content = first ? first->child("内容") : nullptr)
    content->set_width(items->width());
}

void EnterAruiController1::update() {
  if (!Main) return;
  match_list_width("店铺_内容显示", "n17");
  match_list_width("产品_内容展示", "n23");
}

// Main reads as the name of the screen's root, or none before the start-up took it.
void EnterAruiController1::declare_fields(snowy::Fields& fields) {
  fields.add("Main", [this] { return Main ? Main->name() : std::string("none"); });
}
