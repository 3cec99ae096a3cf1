/*
 * Plays a parsed script on a simulated device that talks to a loopback stub, and turns the
 * outcomes into an exit code: 0 when nothing failed, 1 for a failed check, 2 when something could
 * not run. go() sets up the output folder, the stub and the device in that order, because the
 * device's options need the stub's port and CA file. It then runs the prepare hooks, the commands
 * and, if all went well, the end checks. The first failure or error stops the run, and the device
 * is always torn down before the stub.
 */
#include "sim/scenario/scenario_runner.h"

#include <cstring>
#include <filesystem>
#include <ostream>

#include "app/state/game_manager.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_run.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace fs = std::filesystem;

// The script, the options and both streams are held by reference, so the caller's objects must
// outlive the run.
ScenarioRun::ScenarioRun(const ScenarioScript& script, const ScenarioOptions& options,
                         std::ostream& out, std::ostream& err)
    : script_(script), options_(options), out_(out), err_(err) {}

ScenarioRun::~ScenarioRun() {
  // The app ends before the stub, so that no request of it is left waiting on the stub.
  device_.reset();
  if (stub_) stub_->stop();
}

int ScenarioRun::go() {
  if (std::string e = folder_.prepare(options_.out_dir); !e.empty()) {
    err_ << script_.file << ": " << e << "\n";
    return 2;
  }
  stub_ = std::make_unique<EntryStub>(folder_.path());
  int port = stub_->start();
  if (port == 0) {
    err_ << script_.file << ": the entry stub cannot start: " << stub_->error() << "\n";
    return 2;
  }
  stub_->set_request_folder(folder_.path());
  server_ = "127.0.0.1:" + std::to_string(port);

  DeviceOptions device_options;
  device_options.root = folder_.path();
  device_options.assets_source = options_.assets_dir;
  device_options.server_base_url = "https://" + server_;
  device_options.ca_file = stub_->ca_file();
  device_options.echo_log = options_.echo_log;
  device_options.log_capture_lines = options_.log_capture_lines;
  device_options.partner_page_1 = options_.partner_page_1;
  device_options.partner_page_2 = options_.partner_page_2;
  device_ = std::make_unique<Device>(device_options);
  // The callback holds a bare pointer to the stub, one more reason why the device must end first.
  device_->held_requests = [stub = stub_.get()] { return stub->held_count(); };
  if (std::string e = device_->open(); !e.empty()) {
    err_ << script_.file << ": the device cannot open its storage: " << e << "\n";
    return 2;
  }

  // These hooks run outside the try below, so an exception from one ends the whole run in
  // run_scenario() instead of being reported under a script line.
  for (const ScenarioCommand& command : script_.commands) {
    const ScenarioCommandDef* def = scenario_commands().find(command.name);
    if (def && def->prepare) def->prepare(*this, command);
  }

  int code = 0;
  for (const ScenarioCommand& command : script_.commands) {
    Outcome o;
    try {
      o = execute(command);
    } catch (const std::exception& e) {
      o = error(std::string("the simulator failed: ") + e.what());
    }
    // The command's own outcome is printed before those deferred to it. If it stops the run, the
    // deferred ones are not printed.
    if (!report(command, o, code) || !report_deferred(code)) break;
  }
  if (code == 0) {
    // End checks return nothing, so they tell what they found through report_later(), which the
    // next call prints. A check must not call at_end(), as that could move the list being walked.
    for (const auto& check : at_end_) check();
    report_deferred(code);
  }
  device_.reset();
  // The destructor calls stop() again, so it has to bear a second call.
  stub_->stop();
  if (code != 2) out_ << passed_ << " passed, " << failed_ << " failed\n";
  return code;
}

bool ScenarioRun::report(const ScenarioCommand& command, const Outcome& o, int& code) {
  std::string where = script_.file + ":" + std::to_string(command.line) + ": ";
  if (o.kind == Outcome::error) {
    err_ << where << "cannot run `" << command.source << "`: " << o.detail << "\n";
    code = 2;
    return false;
  }
  // An outcome of kind done matches neither branch and is not counted, so the totals cover checks
  // only.
  if (o.kind == Outcome::passed) {
    ++passed_;
    if (options_.verbose) out_ << "ok    " << where << command.source << "\n";
  } else if (o.kind == Outcome::failed) {
    ++failed_;
    out_ << "FAIL  " << where << command.source << "\n      found: " << o.detail << "\n";
    code = 1;
    return false;
  }
  return true;
}

bool ScenarioRun::report_deferred(int& code) {
  // Emptying the list first means each outcome is printed at most once; those after a failing one
  // are dropped.
  std::vector<Report> reports = std::exchange(deferred_, {});
  for (const Report& r : reports)
    if (!report(*r.command, r.outcome, code)) return false;
  return true;
}

void ScenarioRun::report_later(const ScenarioCommand& command, Outcome outcome) {
  // Only the address is kept, so the command must live until the report, as the script's own
  // commands do.
  deferred_.push_back({&command, std::move(outcome)});
}

Outcome ScenarioRun::execute(const ScenarioCommand& c) {
  const ScenarioCommandDef* command = scenario_commands().find(c.name);
  // An empty run would throw when called, so it is reported like an unknown name.
  if (!command || !command->run) return error("the runner does not know " + quote(c.name));
  if (command->needs == Needs::app && !started())
    return error(c.name + " needs the app: give `start` first");
  return command->run(*this, c);
}

bool ScenarioRun::started() const { return device_ && device_->launched(); }
World& ScenarioRun::world() { return device_->world(); }

std::string ScenarioRun::expand(const std::string& text) const {
  if (text.find('{') == std::string::npos) return text;
  // The paths come from the device, so text with a brace can be expanded only once the device
  // exists.
  const DevicePaths& paths = device_->services().paths;
  const std::pair<const char*, const std::string*> names[] = {{"{server}", &server_},
                                                              {"{cache}", &paths.cache},
                                                              {"{data}", &paths.data},
                                                              {"{pictures}", &paths.pictures}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [name, value] : names) {
        // The value goes straight to the output and is not scanned again, so braces inside it
        // stay. An unknown name such as {x} is copied as written.
        if (text.compare(i, std::strlen(name), name) == 0) {
          out += *value;
          i += std::strlen(name);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<std::string> ScenarioRun::script_file(const std::string& name,
                                                    std::string& why) const {
  fs::path p(name);
  // An absolute name is used as it stands; placeholders are not expanded here.
  if (p.is_relative() && !script_.folder.empty()) p = fs::path(script_.folder) / p;
  TextResult read = read_text(p.string());
  if (!read.ok()) {
    why = read.error;
    return std::nullopt;
  }
  return std::move(read.text);
}

std::optional<std::string> ScenarioRun::device_path(const std::string& written,
                                                    std::string& why) const {
  fs::path p(expand(written));
  fs::path root(folder_.path());
  if (p.is_relative()) p = root / p;
  std::error_code ec;
  // Resolves symbolic links and ".." before the test below, even when the last parts of the path
  // do not exist yet.
  fs::path normal = fs::weakly_canonical(p, ec);
  if (ec) normal = p.lexically_normal();
  fs::path inside = normal.lexically_relative(root);
  // With root /out, "a/../b" becomes /out/b and passes as "b", while "../x" becomes /x, is "../x"
  // relative to the root and is refused. The comparison is by text, so the root has to be in
  // canonical form itself.
  if (inside.empty() || *inside.begin() == ".." || inside.is_absolute()) {
    why = quote(normal.string()) + " is not on the device (outside " + folder_.path() + ")";
    return std::nullopt;
  }
  return normal.string();
}

UiNode* ScenarioRun::ui(const std::string& path) { return find_ui(world(), path); }

std::string ScenarioRun::missing_ui(const std::string& path) {
  std::string why = "no UI child " + quote(path) + " on the current screen";
  for (UiPanel* panel : world().find_all<UiPanel>())
    if (!panel->load_error().empty())
      why += " (screen package " + quote(panel->package) + ": " + panel->load_error() + ")";
  return why;
}

std::vector<UiNode*> ScenarioRun::screen_roots() {
  std::vector<UiNode*> roots;
  // Panels that are disabled or have no root are left out.
  for (UiPanel* panel : world().find_all<UiPanel>())
    if (UiNode* root = panel->root(); root && panel->enabled()) roots.push_back(root);
  return roots;
}

std::string ScenarioRun::scene_text() {
  World& w = world();
  return "scene " + std::to_string(w.active_scene_index()) + " " + quote(w.active_scene_name());
}

RecordFieldReader app_record_fields() { return entry_record_field; }

std::string format_scenario_number(float value) { return format_field_value(value); }
std::string format_scenario_number(double value) { return format_field_value(value); }

int run_scenario(const ScenarioScript& script, const ScenarioOptions& options, std::ostream& out,
                 std::ostream& err) {
  // Catches what the try inside go() does not cover: set-up, prepare hooks and end checks.
  // Unwinding still runs the destructor.
  try {
    return ScenarioRun(script, options, out, err).go();
  } catch (const std::exception& e) {
    err << script.file << ": the simulator failed: " << e.what() << "\n";
    return 2;
  }
}

int play_scenario(const std::string& path, const ScenarioOptions& options, std::ostream& out,
                  std::ostream& err) {
  ScenarioParse parse = load_scenario(path);
  // A script that does not parse ends here, before any folder, stub or device is made.
  if (!parse.ok()) {
    err << parse.error << "\n";
    return 2;
  }
  return run_scenario(parse.script, options, out, err);
}

}  // namespace snowy::sim
