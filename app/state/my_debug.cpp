#include "app/state/my_debug.h"

#include "platform/core/world.h"

std::vector<std::string> MyDebug::names;
std::vector<std::string> MyDebug::messages;

MyDebug::MyDebug() {
  expose("Add", [](const snowy::OperationArgs& args) {
    if (args.size() >= 2) Add(args[0], args[1]);
  });
}

void MyDebug::Add(const std::string& name, const std::string& message) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      messages[i] = message;
      return;
    }
  }
  names.push_back(name);
  messages.push_back(message);
}

void MyDebug::Add(const std::string& name, bool value) {
  Add(name, value ? std::string("True~~~~~~~") : std::string("False....."));
}

void MyDebug::update() {
  if (ClearTime > nowTime) {
    nowTime += static_cast<float>(world().delta_time());
  } else {
    names.clear();
    messages.clear();
    nowTime = 0;
  }
}

void MyDebug::on_gui() {
  snowy::GuiPass& gui = snowy::GuiPass::of(world());
  for (size_t i = 0; i < names.size() && i < messages.size(); ++i)
    gui.box({0, IntervalSize * static_cast<float>(i), rect.width, rect.height},
            names[i] + " : " + messages[i], style);
}

void MyDebug::declare_fields(snowy::Fields& fields) {
  fields.add("IntervalSize", IntervalSize);
  fields.add("ClearTime", ClearTime);
  fields.add("nowTime", nowTime);
  fields.add(
      "rect",
      [this] {
        return snowy::format_field_value(rect.x) + " " + snowy::format_field_value(rect.y) + " " +
               snowy::format_field_value(rect.width) + " " + snowy::format_field_value(rect.height);
      },
      [this](const std::string& text) -> std::string {
        std::istringstream in(text);
        GuiRectangle r;
        std::string rest;
        if (!(in >> r.x >> r.y >> r.width >> r.height) || (in >> rest))
          return "\"" + text + "\" is not four numbers";
        rect = r;
        return "";
      });
  auto joined = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& item : list) out += (out.empty() ? "" : ", ") + item;
    return out;
  };
  fields.add("names", [joined] { return joined(names); });
  fields.add("messages", [joined] { return joined(messages); });
}
