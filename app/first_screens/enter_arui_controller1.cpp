/*
 * Start-up resizes the panel's root before laying it out, so the layout starts from the final
 * size. The per-frame pass does nothing until that task has set Main; from then on it copies each
 * list's width onto the content of that list's first item.
 */
#include "app/first_screens/enter_arui_controller1.h"

#include "app/first_screens/screen_size_table.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"

namespace {
constexpr double kLayoutDelaySeconds = 0.5;
}

void EnterAruiController1::awake() {
  world().screen().orientation = snowy::ScreenOrientation::portrait;
}

snowy::Task EnterAruiController1::StartUp() {
  if (!screen_.open()) co_return;
  // Set before the wait, so update() can already match the widths during the half second.
  Main = screen_.root();
  co_await snowy::seconds(kLayoutDelaySeconds);
  const snowy::Screen& screen = world().screen();
  const screen_sizes::Adjustment a = screen_sizes::adjustment_for(screen.width, screen.height);
  if (a.side == screen_sizes::Side::width) Main->set_width(Main->width() + a.amount);
  if (a.side == screen_sizes::Side::height) Main->set_height(Main->height() + a.amount);
  screen_.lay_out(a.portrait_entry ? snowy::kPortraitDesign : snowy::kLandscapeDesign);
}

void EnterAruiController1::match_list_width(const char* area, const char* list) {
  snowy::UiNode* items = screen_.find(std::string(area) + "." + list);
  // A missing list, an empty one or an item without this child leaves the widths as they are.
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
