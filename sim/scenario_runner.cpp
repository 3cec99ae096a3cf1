/*
 * Carries out the commands of a parsed scenario one after the other on a simulated device and
 * turns each into an outcome: done, passed, failed or error. Run::go prepares the output folder,
 * starts the stub, opens the device against the stub's address and then feeds each command to
 * execute, which hands checks on to expect. The first failed check or error ends the loop, and the
 * exit code follows from it. Arguments are taken as already vetted by the parser, so commands
 * built in another way have to meet the same counts and ranges.
 */
#include "sim/scenario_runner.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <span>

#include "app/game_manager.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/ar_commands.h"
#include "sim/device.h"
#include "sim/entry_stub.h"
#include "protocol/multipart_parse.h"
#include "sim/output_folder.h"

namespace snowy::sim {
namespace fs = std::filesystem;

namespace {

// Only text is lowered, and only its ASCII letters, so prefix has to be given in lower case; a
// capital in prefix could never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// How a byte string reads in a message: quoted text, or its size when it is not short text.
std::string describe_bytes(std::string_view bytes) {
  // Up to 200 bytes without control characters other than newline and tab are shown as text; 201
  // letters read as "201 bytes". Bytes from 0x80 up count as text, so short UTF-8 stays readable.
  bool text = bytes.size() <= 200;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') text = false;
  if (text) return quote(bytes);
  return std::to_string(bytes.size()) + " bytes";
}

// Has to know the same names as the parser's ORIENTATION check, because `screen` dereferences the
// result without testing it.
std::optional<ScreenOrientation> orientation_from(std::string_view name) {
  if (name == "portrait") return ScreenOrientation::portrait;
  if (name == "portrait-upside-down") return ScreenOrientation::portrait_upside_down;
  if (name == "landscape-left") return ScreenOrientation::landscape_left;
  if (name == "landscape-right") return ScreenOrientation::landscape_right;
  return std::nullopt;
}

// The reverse of orientation_from, used to compare `expect orientation` by name. A value outside
// the four cases is shown as its number.
std::string orientation_name(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::portrait: return "portrait";
    case ScreenOrientation::portrait_upside_down: return "portrait-upside-down";
    case ScreenOrientation::landscape_left: return "landscape-left";
    case ScreenOrientation::landscape_right: return "landscape-right";
  }
  return std::to_string(static_cast<int>(o));
}

// What one command came to.
struct Outcome {
  // done is for commands that check nothing: they add to neither count in the last line of the
  // report. failed leads to exit code 1, error to 2.
  enum Kind { done, passed, failed, error } kind = done;
  std::string detail;  // what was found (failed) or why it cannot run (error)
};
Outcome done() { return {}; }
Outcome pass() { return {Outcome::passed, ""}; }
Outcome fail(std::string found) { return {Outcome::failed, std::move(found)}; }
Outcome error(std::string reason) { return {Outcome::error, std::move(reason)}; }
// found is built by the caller even when the check holds, and is dropped then; it must therefore
// be computable in both cases.
Outcome check(bool holds, std::string found) { return holds ? pass() : fail(std::move(found)); }

// The state of one run. The script, the options and both streams are held by reference and have to
// outlive it. Members are destroyed in reverse order of declaration, so on an early return or an
// exception the device goes first, then the stub it talks to, and the folder last; keep folder_,
// stub_ and device_ in that order.
class Run {
 public:
  Run(const ScenarioScript& script, const ScenarioOptions& options, std::ostream& out,
      std::ostream& err)
      : script_(script), options_(options), out_(out), err_(err) {}

  // Each step needs the one before it: the stub gets the folder's path, and the device gets the
  // stub's port and certificate file. A failure in the setup returns 2 before any command runs and
  // without the "passed, failed" line.
  int go() {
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
    // Kept without the scheme, since {server} in a script expands to just this host and port.
    server_ = "127.0.0.1:" + std::to_string(port);

    DeviceOptions device_options;
    device_options.root = folder_.path();
    device_options.assets_source = options_.assets_dir;
    device_options.server_base_url = "https://" + server_;
    device_options.ca_file = stub_->ca_file();
    device_options.echo_log = options_.echo_log;
    device_options.partner_page_1 = options_.partner_page_1;
    device_options.partner_page_2 = options_.partner_page_2;
    device_ = std::make_unique<Device>(device_options);
    // The device gets a plain pointer to the stub, so the stub has to outlive the device.
    device_->held_requests = [stub = stub_.get()] { return stub->held_count(); };
    if (std::string e = device_->open(); !e.empty()) {
      err_ << script_.file << ": the device cannot open its storage: " << e << "\n";
      return 2;
    }

    int code = 0;
    for (const ScenarioCommand& command : script_.commands) {
      Outcome o;
      // An exception in a command is reported with that command's line and gives exit code 2,
      // instead of leaving go() before the device and the stub are shut down in order.
      try {
        o = execute(command);
      } catch (const std::exception& e) {
        o = error(std::string("the simulator failed: ") + e.what());
      }
      std::string where = script_.file + ":" + std::to_string(command.line) + ": ";
      if (o.kind == Outcome::error) {
        err_ << where << "cannot run `" << command.source << "`: " << o.detail << "\n";
        code = 2;
        break;
      }
      if (o.kind == Outcome::passed) {
        ++passed_;
        if (options_.verbose) out_ << "ok    " << where << command.source << "\n";
      } else if (o.kind == Outcome::failed) {
        // The run stops at the first failed check, so this count ends at 0 or 1, and later checks
        // are neither run nor counted.
        ++failed_;
        out_ << "FAIL  " << where << command.source << "\n      found: " << o.detail << "\n";
        code = 1;
        break;
      }
    }
    // The app ends before the stub, so that no request of it is left waiting on the stub.
    device_.reset();
    stub_->stop();
    // After exit code 2 there is no summary, because the counts would describe a script that was
    // cut short.
    if (code != 2) out_ << passed_ << " passed, " << failed_ << " failed\n";
    return code;
  }

 private:
  using Args = std::vector<ScenarioArg>;

  // --- Argument helpers ------------------------------------------------------------------------

  std::string expand(const std::string& text) const {
    if (text.find('{') == std::string::npos) return text;
    const DevicePaths& paths = device_->services().paths;
    const std::pair<const char*, const std::string*> names[] = {
        {"{server}", &server_}, {"{cache}", &paths.cache}, {"{data}", &paths.data},
        {"{pictures}", &paths.pictures}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      bool replaced = false;
      if (text[i] == '{') {
        for (const auto& [name, value] : names) {
          // compare cuts its range at the end of text, so a placeholder that is only half there
          // simply does not match.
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
  // The text of argument i with placeholders filled in. i is not tested here; the parser's
  // argument counts vouch for it. Code that reads args[i].text directly sees the text as written.
  std::string arg(const ScenarioCommand& c, std::size_t i) const { return expand(c.args[i].text); }

  // The bytes of a script-side @FILE, relative to the script's folder.
  std::optional<std::string> script_file(const std::string& name, std::string& why) const {
    fs::path p(name);
    // An absolute name is used as it stands. With an empty script folder a relative one is left to
    // the working directory.
    if (p.is_relative() && !script_.folder.empty()) p = fs::path(script_.folder) / p;
    TextResult read = read_text(p.string());
    if (!read.ok()) {
      why = read.error;
      return std::nullopt;
    }
    return std::move(read.text);
  }

  // A path on the device: expanded, relative ones under the device's root; it must stay inside
  // the output folder.
  std::optional<std::string> device_path(const std::string& written, std::string& why) const {
    fs::path p(expand(written));
    fs::path root(folder_.path());
    // A relative path is put under the root: with the root /r, a/../b becomes /r/b and is
    // accepted, while ../x becomes /x and is refused.
    if (p.is_relative()) p = root / p;
    std::error_code ec;
    // Resolves links and ".." in the part of the path that exists and accepts a missing rest,
    // which matters for files that are yet to be written. If that fails, the path is tidied by its
    // text alone.
    fs::path normal = fs::weakly_canonical(p, ec);
    if (ec) normal = p.lexically_normal();
    // The path as seen from the root. It is empty when no relative form exists, and begins with
    // ".." when the path lies outside.
    fs::path inside = normal.lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || inside.is_absolute()) {
      why = quote(normal.string()) + " is not on the device (outside " + folder_.path() + ")";
      return std::nullopt;
    }
    return normal.string();
  }

  // --- Device and UI helpers -------------------------------------------------------------------

  bool started() const { return device_->launched(); }
  Outcome not_started(const ScenarioCommand& c) const {
    return error(c.name + " needs the app: give `start` first");
  }

  UiNode* ui(const std::string& path) const { return find_ui(device_->world(), path); }

  // Why a UI child is not found; a screen package that failed to load says so.
  std::string missing_ui(const std::string& path) const {
    std::string why = "no UI child " + quote(path) + " on the current screen";
    // A panel whose package did not load has no children to find, so its load error is added to
    // the message as the likelier cause.
    for (UiPanel* panel : device_->world().find_all<UiPanel>())
      if (!panel->load_error().empty()) why += " (screen package " + quote(panel->package) + ": " + panel->load_error() + ")";
    return why;
  }

  std::string scene_text() {
    World& w = device_->world();
    return "scene " + std::to_string(w.active_scene_index()) + " " + quote(w.active_scene_name());
  }

  // --- Commands --------------------------------------------------------------------------------

  Outcome execute(const ScenarioCommand& c) {
    const std::string& n = c.name;
    const Args& a = c.args;

    // Setting up.
    if (n == "screen") {
      // Without ORIENTATION the one in the device's options is used. The dereference rests on the
      // parser having accepted only the four known names.
      ScreenOrientation o = a.size() > 2 ? *orientation_from(a[2].text) : device_->options().orientation;
      device_->set_screen(static_cast<int>(*parse_scenario_int(a[0].text)),
                          static_cast<int>(*parse_scenario_int(a[1].text)), o);
      return done();
    }
    if (n == "clock") {
      std::string text = a[0].text + (a.size() > 1 ? " " + a[1].text : "");
      device_->clock().set(*LocalDateTime::parse(text));
      return done();
    }
    if (n == "fps") {
      // The parser allows 1 to 1000, so there is no division by zero; fps 50 gives frames of 0.02
      // seconds.
      device_->set_frame_time(1.0 / static_cast<double>(*parse_scenario_int(a[0].text)));
      return done();
    }
    if (n == "seed") {
      device_->reseed(std::strtoull(a[0].text.c_str(), nullptr, 10));
      return done();
    }
    if (n == "settings set") {
      if (!device_->settings().set(arg(c, 0), arg(c, 1)))
        return error("the settings store did not take the value");
      return done();
    }
    if (n == "settings delete") {
      if (!device_->settings().remove(arg(c, 0)))
        return error("the settings store did not delete the key");
      return done();
    }
    if (n == "stub") return stub(c);
    if (n == "file") {
      std::string why;
      // Both paths are settled before anything is written: PATH has to lie in the output folder,
      // while @FILE is read from beside the script. A fault in either leaves the device's files as
      // they were.
      auto path = device_path(a[0].text, why);
      if (!path) return error(why);
      auto bytes = script_file(*a[1].file(), why);
      if (!bytes) return error(why);
      create_directories(fs::path(*path).parent_path().string());
      if (std::string e = write_text(*path, *bytes); !e.empty()) return error(e);
      return done();
    }

    // Running.
    if (n == "start") {
      if (started()) return error("the app is already running (use `restart`)");
      device_->launch();
      return done();
    }
    // rfind with position 0 tests only the start of the name. The blank is part of the prefix, so
    // just the two-word ar commands match.
    if (n.rfind("ar ", 0) == 0) {
      std::string why = run_ar_command(*device_, c, script_.folder);
      return why.empty() ? done() : error(why);
    }
    if (n == "screenshot") return screenshot(c);
    // Checks go through before the started() test, because some of them make sense without a
    // running app; expect() makes that test itself where it is needed.
    if (n.rfind("expect ", 0) == 0) return expect(c);
    if (!started()) return not_started(c);
    World& world = device_->world();

    if (n == "load") {
      std::string scene = arg(c, 0);
      // A SCENE that reads as a whole number is taken as an index, even if a scene has such a
      // name.
      auto index = parse_scenario_int(scene);
      // The range is tested before the cast to int: 4294967297 would otherwise be cut to 1 and
      // load the wrong scene. Out of range ends in the same "no scene" error as an unknown one.
      bool loaded = index ? (*index >= INT32_MIN && *index <= INT32_MAX &&
                             device_->load(static_cast<int>(*index)))
                          : device_->load(scene);
      if (!loaded) return error("no scene " + quote(scene) + " is registered");
      return done();
    }
    if (n == "frame") {
      device_->frame(a.empty() ? 1 : static_cast<int>(*parse_scenario_int(a[0].text)));
      return done();
    }
    if (n == "wait") {
      device_->wait(*parse_scenario_number(a[0].text));
      return done();
    }
    if (n == "click" || n == "type" || n == "slide") {
      std::string path = arg(c, 0);
      // Looked up now only to report a wrong path or kind against this line of the script. The
      // node is not kept, since the queued action finds it again.
      UiNode* node = ui(path);
      if (!node) return error(missing_ui(path));
      if (n == "type" && node->kind() != UiKind::text_input)
        return error(quote(path) + " is a " + std::string(ui_kind_name(node->kind())) +
                     ", not a text_input");
      if (n == "slide" && node->kind() != UiKind::slider)
        return error(quote(path) + " is a " + std::string(ui_kind_name(node->kind())) +
                     ", not a slider");
      // As a user's action it happens in the input phase of the next frame, to the child found
      // by that path then (the screen may have changed in between). A hidden, untouchable or
      // greyed child ignores it.
      if (n == "click") {
        // The action runs after this command has returned, so path is captured by value. world is
        // captured by reference and has to be alive when the queue runs. If the child is gone by
        // then, the click does nothing.
        world.input().queue([&world, path] {
          if (UiNode* target = find_ui(world, path)) target->click();
        });
      } else if (n == "type") {
        // Placeholders in TEXT are filled in now, not when the action runs.
        world.input().queue([&world, path, text = arg(c, 1)] {
          if (UiNode* target = find_ui(world, path)) target->type_text(text);
        });
      } else {
        world.input().queue([&world, path, value = *parse_scenario_number(a[1].text)] {
          if (UiNode* target = find_ui(world, path)) target->slide(value);
        });
      }
      return done();
    }
    if (n == "key") {
      world.input().press_key(arg(c, 0));
      return done();
    }
    if (n == "focus") {
      device_->set_focus(a[0].is("back"));
      return done();
    }
    if (n == "call") {
      std::string name = arg(c, 0), operation = arg(c, 1);
      // The first lookup passes over inactive objects; the second serves only to tell "inactive"
      // from "no object" in the message.
      GameObject* object = world.find(name);
      if (!object) {
        return error(world.find_including_inactive(name)
                         ? "the object " + quote(name) + " is inactive"
                         : "no object " + quote(name) + " in the scene");
      }
      OperationArgs args;
      // Arguments 0 and 1 are the object and the operation, so the operation's own arguments start
      // at 2; there may be none.
      for (std::size_t i = 2; i < a.size(); ++i) args.push_back(arg(c, i));
      if (!object->call(operation, args))
        return error("no component of " + quote(name) + " has the operation " + quote(operation));
      return done();
    }
    if (n == "restart") {
      device_->restart();
      return done();
    }
    // Reached when the parser's table has a command without a branch here, which means the two
    // were not kept in step.
    return error("the runner does not know " + quote(n));
  }

  // Registers one answer with the stub. It does not need the app, so answers can be laid out
  // before `start`, in time for the requests the app makes while starting.
  Outcome stub(const ScenarioCommand& c) {
    const Args& a = c.args;
    std::string method = a[0].text, target = arg(c, 1);
    if (a[2].is("!fail")) {
      stub_->add_fail(method, target);
      return done();
    }
    if (a[2].is("!wait")) {
      stub_->add_wait(method, target);
      return done();
    }
    std::string body;
    // Bytes from @FILE are served exactly as they are in the file; only a body written in the
    // script has its placeholders filled in.
    if (auto file = a[2].file()) {
      std::string why;
      auto bytes = script_file(*file, why);
      if (!bytes) return error(why);
      body = std::move(*bytes);
    } else {
      body = arg(c, 2);
    }
    // 200 stands in for a missing STATUS. The content type is passed on only when the script gives
    // one, which leaves the default to the stub.
    int status = a.size() > 3 ? static_cast<int>(*parse_scenario_int(a[3].text)) : 200;
    if (a.size() > 4)
      stub_->add_answer(method, target, std::move(body), status, arg(c, 4));
    else
      stub_->add_answer(method, target, std::move(body), status);
    return done();
  }

  Outcome screenshot(const ScenarioCommand& c) {
    fs::path path = fs::path(folder_.path()) / c.args[0].text;
    std::string why;
    // The parser has refused ".." in the text as written; this also fills in placeholders and
    // follows links before the path is held against the folder.
    auto checked = device_path(path.string(), why);
    if (!checked) return error(why);
    Image image = device_->screenshot();
    std::vector<uint8_t> png = encode_png(image);
    // An empty result is how encode_png reports failure here, so no empty file is written.
    if (png.empty()) return error("the screen could not be encoded as PNG");
    create_directories(fs::path(*checked).parent_path().string());
    if (std::string e = write_all(*checked, png); !e.empty()) return error(e);
    return done();
  }

  // --- Checks ----------------------------------------------------------------------------------

  Outcome expect(const ScenarioCommand& c) {
    const std::string& n = c.name;
    const Args& a = c.args;

    if (n == "expect log") return expect_log(c);
    if (n == "expect nolog") {
      std::string text = arg(c, 0);
      // Searches the log from its first line, whatever `expect log` has matched so far, and does
      // not move that position. The whole text of a line has to be equal; a part of it does not
      // count.
      const auto& lines = device_->log().lines();
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == text)
          return fail("logged as line " + std::to_string(i + 1) + " of the log, at level " +
                      std::string(to_string(lines[i].level)));
      return pass();
    }
    if (n == "expect settings") {
      std::string key = arg(c, 0);
      std::optional<std::string> value = device_->settings().get(key);
      std::string found = value ? quote(*value) : "absent";
      if (a[1].is("absent")) return check(!value, found);
      // An absent key fails here without being dereferenced, and the report then says "absent".
      return check(value && *value == arg(c, 1), found);
    }
    if (n == "expect record") {
      if (!options_.record_field) return error("this simulator cannot read the entry record");
      std::string field = arg(c, 0);
      std::optional<std::string> value = options_.record_field(field);
      if (!value)
        return error("the entry record has no field " + quote(field) +
                     (started() ? "" : " (the app is not running)"));
      return check(*value == arg(c, 1), quote(*value));
    }
    if (n == "expect request" || n == "expect norequest") {
      std::string method = a[0].text, target = arg(c, 1);
      std::vector<StubRequest> requests = stub_->requests();
      int64_t count = 0;
      std::string received;
      for (const StubRequest& r : requests) {
        // Method and target have to be equal in full, query included. Counting uses nothing up, so
        // repeated checks see the same requests again.
        if (r.method == method && r.target == target) ++count;
        // Nothing more is added once the list has reached 400 characters; the entry that crosses
        // the limit is still shown whole. The count above is not affected.
        if (received.size() < 400) received += (received.empty() ? "" : ", ") + r.method + " " + r.target;
      }
      std::string found = std::to_string(count) + " such request" + (count == 1 ? "" : "s") +
                          "; received: " + (received.empty() ? "nothing" : received);
      if (n == "expect norequest") return check(count == 0, found);
      // With COUNT the number has to match exactly, so COUNT 0 asks the same as `expect
      // norequest`. Without it one request or more is enough.
      if (a.size() > 2) return check(count == *parse_scenario_int(a[2].text), found);
      return check(count > 0, found);
    }
    if (n == "expect upload") return expect_upload(c);
    if (n == "expect file") {
      std::string why;
      auto path = device_path(a[0].text, why);
      if (!path) return error(why);
      bool there = exists(*path);
      return check(there == a[1].is("exists"), there ? "exists" : "absent");
    }
    if (n == "expect browser") {
      std::string url = arg(c, 0), opened;
      bool seen = false;
      for (const std::string& u : device_->browser().opened()) {
        // The page may be any of those opened so far, not just the latest. The loop goes on after
        // a hit because opened also serves the message.
        seen = seen || u == url;
        opened += (opened.empty() ? "" : ", ") + quote(u);
      }
      return check(seen, "opened: " + (opened.empty() ? "nothing" : opened));
    }

    // Below this line the World is read, so these checks are an error, not a failure, before
    // `start`.
    if (!started()) return not_started(c);
    World& world = device_->world();
    if (n == "expect scene") {
      std::string scene = arg(c, 0);
      auto index = parse_scenario_int(scene);
      // As with `load`, a whole number is compared with the scene's index and other text with its
      // name.
      bool holds = index ? world.active_scene_index() == *index : world.active_scene_name() == scene;
      return check(holds, scene_text());
    }
    if (n == "expect ui") return expect_ui(c);
    if (n == "expect controller" || n == "expect transition") return expect_screen_part(c);
    if (n == "expect object") {
      std::string name = arg(c, 0);
      GameObject* object = world.find_including_inactive(name);
      // An object that is marked for destruction but still found counts as absent already.
      // active_in_hierarchy() is asked, so the object's parents count too.
      std::string state = !object || object->pending_destroy() ? "absent"
                          : object->active_in_hierarchy()      ? "active"
                                                               : "inactive";
      return check(a[1].is(state), state);
    }
    if (n == "expect orientation") {
      std::string now = orientation_name(world.screen().orientation);
      return check(a[0].is(now), now);
    }
    return error("the runner does not know " + quote(n));
  }

  // Checks the log in order. Each match moves log_cursor_ past the matched line, and the next
  // check looks only from there on, though other lines may lie in between. With the lines A, B, A
  // the checks A, B, A hold; a fourth check for A fails.
  Outcome expect_log(const ScenarioCommand& c) {
    LogLevel level = c.args[0].is("error") ? LogLevel::error : LogLevel::info;
    std::string text = arg(c, 1);
    const auto& lines = device_->log().lines();
    std::size_t from = std::min(log_cursor_, lines.size());
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i].level == level && lines[i].text == text) {
        log_cursor_ = i + 1;
        return pass();
      }
    }
    // Say where it is instead, if anywhere, and what came after the previous match.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].text != text) continue;
      if (lines[i].level != level)
        return fail("logged at level " + std::string(to_string(lines[i].level)) + " (line " +
                    std::to_string(i + 1) + " of the log)");
      return fail("logged only as line " + std::to_string(i + 1) +
                  " of the log, before the line matched by the previous `expect log` (line " +
                  std::to_string(from) + ")");
    }
    std::string found = "not logged";
    if (from < lines.size()) {
      found += "; the log since then:";
      std::size_t shown = 0;
      // Shows at most eight lines: with 11 lines since the last match the message ends in "... and
      // 3 more lines".
      for (std::size_t i = from; i < lines.size() && shown < 8; ++i, ++shown)
        found += "\n        [" + std::string(to_string(lines[i].level)) + "] " + lines[i].text;
      if (lines.size() - from > 8)
        found += "\n        ... and " + std::to_string(lines.size() - from - 8) + " more lines";
    } else {
      found += from == 0 ? " (the log is empty)" : " (nothing was logged after the previous match)";
    }
    return fail(found);
  }

  Outcome expect_ui(const ScenarioCommand& c) {
    std::string path = arg(c, 0);
    const std::string& property = c.args[1].text;
    std::string want = arg(c, 2);
    UiNode* node = ui(path);
    // A missing child is a failed check with exit code 1, whereas `click` on a missing child
    // cannot run and gives 2.
    if (!node) return fail(missing_ui(path));
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string value;
    if (property == "text") value = node->text();
    else if (property == "visible") value = flag(node->shown());
    else if (property == "touchable") value = flag(node->touchable());
    else if (property == "enabled") value = flag(node->enabled());
    else if (property == "icon") value = node->icon();
    else if (property == "x") value = format_scenario_number(node->x());
    else if (property == "y") value = format_scenario_number(node->y());
    else if (property == "width") value = format_scenario_number(node->width());
    else if (property == "height") value = format_scenario_number(node->height());
    else if (property == "rotation") value = format_scenario_number(node->rotation());
    else if (property == "value") value = format_scenario_number(node->value());
    else return error("unknown UI property " + quote(property));
    bool textual = property == "text" || property == "icon";
    // Values are compared as text, numbers too. A script has to write them in the shortest form
    // that format_scenario_number gives: 1 matches a width of 1, but 1.0 does not.
    return check(value == want, textual ? quote(value) : value);
  }

  // `expect controller [PATH.]NAME INDEX` and `expect transition [PATH.]NAME STATE`: a controller
  // or transition of the screen, or of the child at PATH.
  Outcome expect_screen_part(const ScenarioCommand& c) {
    std::string written = arg(c, 0);
    bool controller = c.name == "expect controller";
    const char* what = controller ? "controller" : "transition";

    std::vector<UiNode*> owners;
    std::string name = written;
    std::size_t dot = written.rfind('.');
    // The last dot separates PATH from NAME: "n5.bar.c1" means c1 on the child n5.bar. With a dot
    // only at the start or the end, the whole text is taken as a name on the screen.
    if (dot != std::string::npos && dot > 0 && dot + 1 < written.size()) {
      std::string path = written.substr(0, dot);
      UiNode* node = ui(path);
      if (!node) return fail(missing_ui(path));
      owners.push_back(node);
      name = written.substr(dot + 1);
    } else {
      owners = screen_roots();
      if (owners.empty()) return fail("no screen is shown");
    }
    // The first owner that has a controller or transition of this name decides the result; later
    // ones are not asked, even if theirs would match.
    for (UiNode* owner : owners) {
      if (controller) {
        if (Controller* k = owner->controller(name)) {
          int want = static_cast<int>(*parse_scenario_int(c.args[1].text));
          return check(k->selected_index() == want,
                       "page " + std::to_string(k->selected_index()));
        }
      } else if (Transition* t = owner->transition(name)) {
        std::string state = t->playing() ? "playing" : "stopped";
        return check(c.args[1].is(state), state);
      }
    }
    return fail(std::string("no ") + what + " " + quote(name) + " on " +
                (dot == std::string::npos ? "the screen" : quote(written.substr(0, dot))));
  }

  Outcome expect_upload(const ScenarioCommand& c) {
    std::vector<StubRequest> requests = stub_->requests();
    const StubRequest* upload = nullptr;
    // Goes backwards to find the latest multipart POST; later requests of other kinds are passed
    // over. upload points into the local copy in requests, which has to stay in place until the
    // end of the method.
    for (auto it = requests.rbegin(); it != requests.rend() && !upload; ++it)
      if (it->method == "POST" && starts_with_ignoring_case(it->header("Content-Type"), "multipart/form-data"))
        upload = &*it;
    if (!upload) return fail("no multipart upload was received");
    protocol::MultipartParse parse = protocol::parse_multipart(upload->header("Content-Type"), upload->body);
    // A body that cannot be parsed counts against the app and is a failed check. An @FILE that
    // cannot be read, further down, is the script's fault and an error.
    if (!parse.ok()) return fail("the last upload is not a well-formed multipart body: " + parse.error);
    std::string part_name = arg(c, 0);
    const protocol::MultipartPart* part = parse.find(part_name);
    if (!part) {
      std::string names;
      for (const protocol::MultipartPart& p : parse.parts) names += (names.empty() ? "" : ", ") + quote(p.name);
      return fail("no part " + quote(part_name) + " in the last upload (its parts: " +
                  (names.empty() ? "none" : names) + ")");
    }
    std::string want;
    if (auto file = c.args[1].file()) {
      std::string why;
      auto bytes = script_file(*file, why);
      if (!bytes) return error(why);
      want = std::move(*bytes);
    } else {
      want = arg(c, 1);
    }
    // The bytes have to be equal in full, including line ends, so a final newline in @FILE counts.
    return check(part->data == want, describe_bytes(part->data));
  }

  std::vector<UiNode*> screen_roots() const {
    std::vector<UiNode*> roots;
    for (UiPanel* panel : device_->world().find_all<UiPanel>())
      if (UiNode* root = panel->root(); root && panel->enabled()) roots.push_back(root);
    return roots;
  }

  const ScenarioScript& script_;
  const ScenarioOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFolder folder_;
  std::unique_ptr<EntryStub> stub_;
  std::unique_ptr<Device> device_;
  std::string server_;
  std::size_t log_cursor_ = 0;  // the log line after the one the last `expect log` matched
  int passed_ = 0, failed_ = 0;
};

template <class T>
std::string shortest(T value) {
  char buf[64];
  // to_chars without a format gives the shortest text that reads back as the same value, choosing
  // between plain and exponent form by length: 100000 becomes 1e+05. The result has no terminating
  // zero, hence the string is built from the two pointers.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}

}  // namespace

RecordFieldReader app_record_fields() { return entry_record_field; }

// float has its own overload because the shortest text depends on the type: 0.1f gives "0.1", but
// widened to double first it would give "0.10000000149011612".
std::string format_scenario_number(float value) { return shortest(value); }
std::string format_scenario_number(double value) { return shortest(value); }

int run_scenario(const ScenarioScript& script, const ScenarioOptions& options, std::ostream& out,
                 std::ostream& err) {
  // Catches what is thrown outside a command, such as while the folder, the stub or the device is
  // set up. Run's members have been destroyed by the time the message is written.
  try {
    return Run(script, options, out, err).go();
  } catch (const std::exception& e) {
    err << script.file << ": the simulator failed: " << e.what() << "\n";
    return 2;
  }
}

int play_scenario(const std::string& path, const ScenarioOptions& options, std::ostream& out,
                  std::ostream& err) {
  ScenarioParse parse = load_scenario(path);
  // A script with a fault anywhere ends here, before a folder is prepared or the stub starts. The
  // parser's message already begins with the file, so it is printed as it is.
  if (!parse.ok()) {
    err << parse.error << "\n";
    return 2;
  }
  return run_scenario(parse.script, options, out, err);
}

}  // namespace snowy::sim
