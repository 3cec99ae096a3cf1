#pragma once
// ScenarioRun: one run of a scenario script, as the commands see it: the simulated device, the
// loopback entry stub, the output folder, and helpers for arguments, files and the screen.
// Commands (sim/scenario/scenario_commands.h) get it when they run.

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "sim/device/output_folder.h"
#include "sim/scenario/scenario_commands.h"
#include "sim/scenario/scenario_runner.h"

namespace snowy {
class UiNode;
class World;
}  // namespace snowy

namespace snowy::sim {

class Device;
class EntryStub;

class ScenarioRun {
 public:
  ScenarioRun(const ScenarioScript& script, const ScenarioOptions& options, std::ostream& out,
              std::ostream& err);
  ScenarioRun(const ScenarioRun&) = delete;
  ScenarioRun& operator=(const ScenarioRun&) = delete;
  ~ScenarioRun();

  // Runs every command in order; returns the exit code.
  int go();

  // --- For commands ----------------------------------------------------------------------------
  const ScenarioScript& script() const { return script_; }
  const ScenarioOptions& options() const { return options_; }
  Device& device() { return *device_; }
  EntryStub& stub() { return *stub_; }
  const std::string& output_folder() const { return folder_.path(); }
  // True once `start` launched the app; only then world() exists.
  bool started() const;
  World& world();

  // The argument with its placeholders ({server}, {cache}, {data}, {pictures}) expanded.
  std::string expand(const std::string& text) const;
  std::string arg(const ScenarioCommand& c, std::size_t i) const { return expand(c.args[i].text); }
  // The bytes of a script-side @FILE, relative to the script's folder; nothing (and why) when it
  // cannot be read.
  std::optional<std::string> script_file(const std::string& name, std::string& why) const;
  // A path on the device: expanded, relative ones under the device's root; nothing (and why)
  // when it leaves the output folder.
  std::optional<std::string> device_path(const std::string& written, std::string& why) const;

  // The UI child at a dot path of the current screen; nullptr when there is none.
  UiNode* ui(const std::string& path);
  // Why a UI child is not found; a screen package that failed to load says so.
  std::string missing_ui(const std::string& path);
  // The roots of the screens shown now.
  std::vector<UiNode*> screen_roots();
  // "scene INDEX "NAME"" of the active scene, for messages.
  std::string scene_text();

  // An outcome that belongs to an earlier command and shows only now (a `set` applied when its
  // scene is built): reported, under that command's line, once the command running now is done.
  void report_later(const ScenarioCommand& command, Outcome outcome);
  // Runs when the last command has run and nothing failed, for checks of what never happened.
  void at_end(std::function<void()> check) { at_end_.push_back(std::move(check)); }

  // State that a kind of command keeps for the whole run (made on first use, ends with the run):
  // `run.state<ExpectLogCursor>().line`.
  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

 private:
  struct Report {
    const ScenarioCommand* command;
    Outcome outcome;
  };
  Outcome execute(const ScenarioCommand& command);
  // Prints the outcome of the command; false when the run stops there (sets the exit code).
  bool report(const ScenarioCommand& command, const Outcome& outcome, int& code);
  bool report_deferred(int& code);

  const ScenarioScript& script_;
  const ScenarioOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFolder folder_;
  std::unique_ptr<EntryStub> stub_;
  std::unique_ptr<Device> device_;
  std::string server_;
  std::vector<Report> deferred_;
  std::vector<std::function<void()>> at_end_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  int passed_ = 0, failed_ = 0;
};

}  // namespace snowy::sim
