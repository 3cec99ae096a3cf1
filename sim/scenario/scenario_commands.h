#pragma once
// The scenario commands (docs/scenario.md), each defined once: its name, the shape of its
// arguments (checked when the script is read), what running it does, and its line of help.
//
// A command is one entry of the table:
//
//   table.add({"expect scene", 1, 1, "expect scene SCENE",
//              "the active scene has that build index or name",
//              [](const Args& a) { return want_name(a[0], "SCENE"); },  // "" when they fit
//              [](ScenarioRun& run, const ScenarioCommand& c) { ...; return pass(); },
//              Needs::app});
//
// The entries live with their kind of command (sim/scenario/commands_*.cpp,
// sim/scenario/ar_commands.cpp), each file adding its own from one function that
// scenario_commands() calls. To add a command: add its entry there (or a file of its own and one
// call in scenario_commands.cpp), and its row in docs/scenario.md.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/scenario/scenario_parser.h"

namespace snowy::sim {

class ScenarioRun;

// What running one command came to.
struct Outcome {
  enum Kind { done, passed, failed, error } kind = done;
  std::string detail;  // what was found (failed) or why it cannot run (error)
};
inline Outcome done() { return {}; }
inline Outcome pass() { return {Outcome::passed, ""}; }
inline Outcome fail(std::string found) { return {Outcome::failed, std::move(found)}; }
inline Outcome error(std::string reason) { return {Outcome::error, std::move(reason)}; }
inline Outcome check(bool holds, std::string found) {
  return holds ? pass() : fail(std::move(found));
}
// "" (done) or the reason the command cannot run.
inline Outcome done_or_error(const std::string& why) { return why.empty() ? done() : error(why); }

using ScenarioArgs = std::vector<ScenarioArg>;

// What a command needs before it can run.
enum class Needs {
  nothing,  // the device alone (setting up, the AR hardware, checks of the stub or the store)
  app,      // a running app: given before `start`, it cannot run
};

struct ScenarioCommandDef {
  using Check = std::function<std::string(const ScenarioArgs&)>;
  using Run = std::function<Outcome(ScenarioRun&, const ScenarioCommand&)>;
  // Called for each of the script's commands of this kind, in script order, once the device is
  // open and before the first command runs (checks that must watch the whole run register here).
  using Prepare = std::function<void(ScenarioRun&, const ScenarioCommand&)>;

  std::string name;  // with its sub-command: "start", "settings set", "expect ui"
  std::size_t min_args = 0;
  std::size_t max_args = 0;  // kAnyNumber: no upper bound
  std::string usage;         // the command as docs/scenario.md writes it
  std::string help;          // one line: what it does, or when the check holds
  Check check;               // the arguments' shapes; "" when they fit (empty: any text fits)
  Run run;
  Needs needs = Needs::nothing;
  Prepare prepare = {};  // empty: nothing to prepare

  static constexpr std::size_t kAnyNumber = SIZE_MAX;
};

class ScenarioCommandTable {
 public:
  // Adds a command; a second one of the same name replaces the first.
  void add(ScenarioCommandDef command);
  const ScenarioCommandDef* find(const std::string& name) const;
  // The sub-commands under `head` ("expect" -> "browser, controller, ..."), sorted; "" for none.
  std::string sub_commands(const std::string& head) const;
  const std::map<std::string, ScenarioCommandDef>& all() const { return commands_; }

 private:
  std::map<std::string, ScenarioCommandDef> commands_;
};

// Every command the simulator knows.
const ScenarioCommandTable& scenario_commands();

// The groups of commands, each adding its own entries (called by scenario_commands()).
void add_setup_commands(ScenarioCommandTable& table);
void add_running_commands(ScenarioCommandTable& table);
void add_check_commands(ScenarioCommandTable& table);
void add_ar_commands(ScenarioCommandTable& table);
void add_field_commands(ScenarioCommandTable& table);
void add_input_commands(ScenarioCommandTable& table);
void add_gallery_gui_commands(ScenarioCommandTable& table);
void add_exhibition_commands(ScenarioCommandTable& table);

}  // namespace snowy::sim
