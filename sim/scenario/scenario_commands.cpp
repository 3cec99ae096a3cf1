/*
 * Builds the one table of scenario commands, which the parser reads to check a script and the
 * runner reads to run it.
 */
#include "sim/scenario/scenario_commands.h"

namespace snowy::sim {

void ScenarioCommandTable::add(ScenarioCommandDef command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const ScenarioCommandDef* ScenarioCommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::string ScenarioCommandTable::sub_commands(const std::string& head) const {
  std::string list;
  for (const auto& [name, command] : commands_) {
    // The size test also keeps name[head.size()] in range, and the blank keeps a head "set" from
    // matching "settings set".
    if (name.size() > head.size() && name.compare(0, head.size(), head) == 0 &&
        name[head.size()] == ' ') {
      if (!list.empty()) list += ", ";
      list += name.substr(head.size() + 1);
    }
  }
  return list;
}

const ScenarioCommandTable& scenario_commands() {
  // Built once, on first use, and const afterwards, so pointers that find() returned stay valid.
  static const ScenarioCommandTable table = [] {
    ScenarioCommandTable t;
    add_setup_commands(t);
    add_running_commands(t);
    add_check_commands(t);
    add_ar_commands(t);
    add_field_commands(t);
    add_input_commands(t);
    add_gallery_gui_commands(t);
    add_exhibition_commands(t);
    return t;
  }();
  return table;
}

}  // namespace snowy::sim
