/*
 * Keeps named messages per World and draws them as a column of boxes until a timer wipes them. Add
 * writes into a WatchList held as a World system, on_gui reads it through names and messages, and
 * update empties it. The two readers do not create the list, so a World without reports reads as
 * empty.
 */
#include "app/state/my_debug.h"

#include "platform/core/world.h"

namespace {

// The watch list of a World (a system of the World, so it goes with it); the two lists always
// have the same length.
struct WatchList {
  std::vector<std::string> names;
  std::vector<std::string> messages;
};

WatchList& watch_list(snowy::World& world) { return world.add_system<WatchList>(); }

// A static empty list lets names and messages return a reference before the first Add; a local one
// would dangle.
const std::vector<std::string>& no_entries() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace

const std::vector<std::string>& MyDebug::names(const snowy::World& world) {
  const WatchList* list = world.system<WatchList>();
  return list ? list->names : no_entries();
}

const std::vector<std::string>& MyDebug::messages(const snowy::World& world) {
  const WatchList* list = world.system<WatchList>();
  return list ? list->messages : no_entries();
}

MyDebug::MyDebug() {
  expose("Add", [this](const snowy::OperationArgs& args) {
    if (args.size() >= 2) Add(world(), args[0], args[1]);
  });
}

void MyDebug::Add(snowy::World& world, const std::string& name, const std::string& message) {
  WatchList& list = watch_list(world);
  // The search keeps names unique: a repeated report replaces the message and keeps its row.
  for (size_t i = 0; i < list.names.size(); ++i) {
    if (list.names[i] == name) {
      list.messages[i] = message;
      return;
    }
  }
  list.names.push_back(name);
  list.messages.push_back(message);
}

void MyDebug::Add(snowy::World& world, const std::string& name, bool value) {
  Add(world, name, value ? std::string("True~~~~~~~") : std::string("False....."));
}

void MyDebug::update() {
  // With ClearTime 1 and frames of 0.25 s, four updates bring nowTime to 1 and the fifth wipes
  // both lists.
  if (ClearTime > nowTime) {
    nowTime += static_cast<float>(world().delta_time());
  } else {
    WatchList& list = watch_list(world());
    list.names.clear();
    list.messages.clear();
    nowTime = 0;
  }
}

void MyDebug::on_gui() {
  snowy::GuiPass& gui = snowy::GuiPass::of(world());
  const std::vector<std::string>& names = MyDebug::names(world());
  const std::vector<std::string>& messages = MyDebug::messages(world());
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
        // Trailing text fails too: "0 0 300 24" is accepted, "0 0 300 24 5" is not. The values are
        // parsed into r first, so a failure leaves rect unchanged.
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
  fields.add("names", [this, joined] { return joined(names(world())); });
  fields.add("messages", [this, joined] { return joined(messages(world())); });
}
