// Checks: the log, the settings store, the entry record, the stub's requests and uploads, files,
// opened URLs, the scene, the screen's UI and the scene's objects.

#include <algorithm>
#include <map>
#include <optional>

#include "platform/core/world.h"
#include "platform/services/files.h"
#include "platform/services/settings_store.h"
#include "platform/ui/ui_node.h"
#include "protocol/multipart_parse.h"
#include "sim/device/device.h"
#include "sim/scenario/log_watch.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// Only `text` is folded to lower case, and only for A to Z, so `prefix` must already be in lower
// case: a capital in it could never match. "Multipart/Form-Data; boundary=x" starts with
// "multipart/form-data" here, while a text shorter than the prefix is refused before any indexing.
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
  // More than 200 bytes, or one control character other than newline and tab, turns the answer
  // into a size. Bytes from 0x80 up count as text, so UTF-8 is quoted, but a carriage return is
  // not: "a\r" reads as "2 bytes".
  bool text = bytes.size() <= 200;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') text = false;
  if (text) return quote(bytes);
  return std::to_string(bytes.size()) + " bytes";
}

// These words are compared with the script's argument in `expect orientation`, so they must stay
// spelled as scripts write them. A value outside the four cases reads as its number.
std::string orientation_name(ScreenOrientation o) {
  switch (o) {
    case ScreenOrientation::portrait:
      return "portrait";
    case ScreenOrientation::portrait_upside_down:
      return "portrait-upside-down";
    case ScreenOrientation::landscape_left:
      return "landscape-left";
    case ScreenOrientation::landscape_right:
      return "landscape-right";
  }
  return std::to_string(static_cast<int>(o));
}

// The log checks of the script, watched from the start of the run (see LogWatch), and which
// of the watch's expectations each `expect log` command is.
struct LogChecks {
  // One watch serves all log checks of a run. Both prepare functions feed it before the script
  // runs, and both checks only ask it what it saw.
  LogWatch watch;
  // Keyed by the command's address, so the commands must not move or be copied between preparation
  // and execution.
  std::map<const ScenarioCommand*, std::size_t> expectation;
};

// Whatever is not "error" counts as info. That is enough because the table's argument check admits
// only these two words.
LogLevel level_of(const ScenarioCommand& c) {
  return c.args[0].is("error") ? LogLevel::error : LogLevel::info;
}

// Registers the expected line ahead of the run and keeps the index that the watch returns, with
// which expect_log later asks for the result. The level and the expanded text are fixed at this
// moment.
void prepare_expect_log(ScenarioRun& run, const ScenarioCommand& c) {
  LogChecks& checks = run.state<LogChecks>();
  checks.watch.watch(run.device().log());
  checks.expectation[&c] = checks.watch.expect(level_of(c), run.arg(c, 1));
}

// Names the text ahead of the run, so that expect_nolog can ask the watch about it later. No index
// is kept, because the question is put by text alone.
void prepare_expect_nolog(ScenarioRun& run, const ScenarioCommand& c) {
  LogChecks& checks = run.state<LogChecks>();
  checks.watch.watch(run.device().log());
  checks.watch.note(run.arg(c, 0));
}

// The lines after line `from` that the device's log still holds, for a message.
std::string log_since(const Log& log, std::size_t from) {
  const std::vector<LogLine>& lines = log.lines();
  // `written` counts all lines ever logged, while `lines` holds only those still kept, so line
  // numbers are 1-based over the whole log and must be shifted before they index the vector.
  std::size_t total = log.written();
  if (from >= total)
    return from == 0 ? " (the log is empty)" : " (nothing was logged after the previous match)";
  std::string found = "; the log since then:";
  std::size_t first_kept = total - lines.size() + 1;  // the line number of lines[0]
  std::size_t line = std::max(from + 1, first_kept);
  if (line > from + 1)
    found += "\n        ... " + std::to_string(line - from - 1) + " lines no longer kept";
  // At most eight lines are shown, which keeps a failure message short. `line` ends on the first
  // line not shown: starting at 71 of 100 it stops at 79, and 100 - 79 + 1 = 22 more lines are
  // reported.
  for (std::size_t shown = 0; line <= total && shown < 8; ++line, ++shown)
    found += "\n        [" + std::string(to_string(lines[line - first_kept].level)) + "] " +
             lines[line - first_kept].text;
  if (line <= total)
    found += "\n        ... and " + std::to_string(total - line + 1) + " more lines";
  return found;
}

// The verdict comes from the watch, not from searching the log now, since the log may have dropped
// the matching line by this time. Everything after the test for a match only builds a helpful
// failure message.
Outcome expect_log(ScenarioRun& run, const ScenarioCommand& c) {
  LogChecks& checks = run.state<LogChecks>();
  auto it = checks.expectation.find(&c);
  // A command that prepare_expect_log never registered has no index to ask about, which is
  // reported as an error and not as a failed check.
  if (it == checks.expectation.end()) return error("this check was not prepared before the run");
  std::size_t index = it->second;
  if (checks.watch.matched_line(index)) return pass();

  // Say where it is instead, if anywhere, and what came after the previous match.
  LogLevel level = level_of(c);
  std::string text = run.arg(c, 1);
  // The line number of the previous expectation's match, where 0 means that there was none;
  // log_since then lists from the first line.
  std::size_t from = checks.watch.previous_match(index);
  // This search goes by text alone, so it also finds a line of the wrong level or one that came
  // too early. The level is compared first, because a wrong level is the more telling reason.
  if (std::optional<LogWatch::Seen> seen = checks.watch.first_seen(text)) {
    if (seen->level != level)
      return fail("logged at level " + std::string(to_string(seen->level)) + " (line " +
                  std::to_string(seen->line) + " of the log)");
    return fail("logged only as line " + std::to_string(seen->line) +
                " of the log, before the line matched by the previous `expect log` (line " +
                std::to_string(from) + ")");
  }
  return fail("not logged" + log_since(run.device().log(), from));
}

// Neither level nor order matters here: one line with this text at either level since the start of
// the run fails the check, even if it came before a matched `expect log`.
Outcome expect_nolog(ScenarioRun& run, const ScenarioCommand& c) {
  std::optional<LogWatch::Seen> seen = run.state<LogChecks>().watch.first_seen(run.arg(c, 0));
  if (seen)
    return fail("logged as line " + std::to_string(seen->line) + " of the log, at level " +
                std::string(to_string(seen->level)));
  return pass();
}

Outcome expect_settings(ScenarioRun& run, const ScenarioCommand& c) {
  std::string key = run.arg(c, 0);
  std::optional<std::string> value = run.device().settings().get(key);
  // A missing key and a stored empty string stay distinct: the first is shown as absent, the
  // second as quoted empty text, and only the first satisfies `absent`.
  std::string found = value ? quote(*value) : "absent";
  if (c.args[1].is("absent")) return check(!value, found);
  return check(value && *value == run.arg(c, 1), found);
}

Outcome expect_record(ScenarioRun& run, const ScenarioCommand& c) {
  // The reader is supplied through the run's options and may be empty, in which case the record
  // cannot be checked at all and the script gets an error.
  const RecordFieldReader& reader = run.options().record_field;
  if (!reader) return error("this simulator cannot read the entry record");
  std::string field = run.arg(c, 0);
  // The reader needs a World, so it is asked only while the app runs. Otherwise the value stays
  // empty and the error below adds that the app is not running.
  std::optional<std::string> value =
      run.started() ? reader(run.world(), field) : std::optional<std::string>();
  if (!value)
    return error("the entry record has no field " + quote(field) +
                 (run.started() ? "" : " (the app is not running)"));
  return check(*value == run.arg(c, 1), quote(*value));
}

// Runs both `expect request` and `expect norequest`, told apart by the command's name. The method
// is compared as written, the target after run.arg has processed it.
Outcome expect_requests(ScenarioRun& run, const ScenarioCommand& c) {
  const Args& a = c.args;
  std::string method = a[0].text, target = run.arg(c, 1);
  std::vector<StubRequest> requests = run.stub().requests();
  int64_t count = 0;
  std::string received;
  for (const StubRequest& r : requests) {
    if (r.method == method && r.target == target) ++count;
    // The limit affects only the message; counting goes on over all requests. It is tested before
    // appending, so the last entry may carry the text past 400 characters.
    if (received.size() < 400)
      received += (received.empty() ? "" : ", ") + r.method + " " + r.target;
  }
  std::string found = std::to_string(count) + " such request" + (count == 1 ? "" : "s") +
                      "; received: " + (received.empty() ? "nothing" : received);
  if (c.name == "expect norequest") return check(count == 0, found);
  // The table's argument check has already parsed COUNT, so the result holds a value. The count
  // must match exactly: two such requests fail a COUNT of 1, and a COUNT of 0 means the same as
  // `expect norequest`.
  if (a.size() > 2) return check(count == *parse_scenario_int(a[2].text), found);
  return check(count > 0, found);
}

// Checks the newest multipart POST only: if it lacks the part, earlier uploads are not searched.
Outcome expect_upload(ScenarioRun& run, const ScenarioCommand& c) {
  // This vector must outlive `upload`, which points into it.
  std::vector<StubRequest> requests = run.stub().requests();
  const StubRequest* upload = nullptr;
  // Walks from the newest request backwards and stops at the first hit, because `!upload` is part
  // of the loop condition.
  for (auto it = requests.rbegin(); it != requests.rend() && !upload; ++it)
    if (it->method == "POST" &&
        starts_with_ignoring_case(it->header("Content-Type"), "multipart/form-data"))
      upload = &*it;
  if (!upload) return fail("no multipart upload was received");
  protocol::MultipartParse parse =
      protocol::parse_multipart(upload->header("Content-Type"), upload->body);
  if (!parse.ok())
    return fail("the last upload is not a well-formed multipart body: " + parse.error);
  std::string part_name = run.arg(c, 0);
  const protocol::MultipartPart* part = parse.find(part_name);
  if (!part) {
    // Listing the names the upload does have makes a misspelt PART easy to spot.
    std::string names;
    for (const protocol::MultipartPart& p : parse.parts)
      names += (names.empty() ? "" : ", ") + quote(p.name);
    return fail("no part " + quote(part_name) +
                " in the last upload (its parts: " + (names.empty() ? "none" : names) + ")");
  }
  std::string want;
  if (auto file = c.args[1].file()) {
    std::string why;
    // An unreadable script file is an error of the script, not evidence against the app, hence
    // `error` and not `fail`.
    auto bytes = run.script_file(*file, why);
    if (!bytes) return error(why);
    want = std::move(*bytes);
  } else {
    want = run.arg(c, 1);
  }
  // Compares byte for byte, without trimming or line-ending conversion. A long or binary part
  // shows up in the message only as its size.
  return check(part->data == want, describe_bytes(part->data));
}

Outcome expect_file(ScenarioRun& run, const ScenarioCommand& c) {
  std::string why;
  auto path = run.device_path(c.args[0].text, why);
  if (!path) return error(why);
  bool there = exists(*path);
  // The table admits only `exists` and `absent`, so "not exists" can be read as absent; the check
  // holds when both sides agree.
  return check(there == c.args[1].is("exists"), there ? "exists" : "absent");
}

Outcome expect_browser(ScenarioRun& run, const ScenarioCommand& c) {
  std::string url = run.arg(c, 0), opened;
  bool seen = false;
  for (const std::string& u : run.device().browser().opened()) {
    // No early exit after a match, since the message lists all opened URLs. The order and number
    // of openings do not matter.
    seen = seen || u == url;
    opened += (opened.empty() ? "" : ", ") + quote(u);
  }
  return check(seen, "opened: " + (opened.empty() ? "nothing" : opened));
}

Outcome expect_scene(ScenarioRun& run, const ScenarioCommand& c) {
  World& world = run.world();
  std::string scene = run.arg(c, 0);
  // A SCENE that parses as an integer is taken as a build index, so `expect scene 2` asks for
  // index 2 and never for a scene named "2".
  auto index = parse_scenario_int(scene);
  bool holds = index ? world.active_scene_index() == *index : world.active_scene_name() == scene;
  return check(holds, run.scene_text());
}

// Turns the property into text and compares that text with VALUE. Numbers therefore have to be
// written as format_scenario_number writes them. A node that cannot be found is a failed check,
// not a script error.
Outcome expect_ui(ScenarioRun& run, const ScenarioCommand& c) {
  std::string path = run.arg(c, 0);
  const std::string& property = c.args[1].text;
  std::string want = run.arg(c, 2);
  UiNode* node = run.ui(path);
  if (!node) return fail(run.missing_ui(path));
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string value;
  if (property == "text")
    value = node->text();
  else if (property == "visible")
    value = flag(node->shown());
  else if (property == "touchable")
    value = flag(node->touchable());
  else if (property == "enabled")
    value = flag(node->enabled());
  else if (property == "icon")
    value = node->icon();
  else if (property == "x")
    value = format_scenario_number(node->x());
  else if (property == "y")
    value = format_scenario_number(node->y());
  else if (property == "width")
    value = format_scenario_number(node->width());
  else if (property == "height")
    value = format_scenario_number(node->height());
  else if (property == "rotation")
    value = format_scenario_number(node->rotation());
  else if (property == "value")
    value = format_scenario_number(node->value());
  else if (property == "soundVolumeScale")
    value = format_scenario_number(node->sound_volume());
  else
    return error("unknown UI property " + quote(property));
  // Free text is quoted in the message so that an empty string or outer spaces can be seen;
  // numbers and flags are shown bare.
  bool textual = property == "text" || property == "icon";
  return check(value == want, textual ? quote(value) : value);
}

// Checks the arguments while the script is parsed. Its property list must be kept in step with the
// chain in expect_ui: a name added only there is refused here, and one added only here ends in the
// unknown-property error.
std::string check_expect_ui(const Args& a) {
  std::string e =
      first_error({want_name(a[0], "PATH"),
                   want_one_of(a[1], "PROPERTY",
                               {"text", "visible", "touchable", "enabled", "icon", "x", "y",
                                "width", "height", "rotation", "value", "soundVolumeScale"})});
  // The kind of VALUE depends on the property, so it is judged only once the property is known to
  // be valid.
  if (!e.empty()) return e;
  const std::string& p = a[1].text;
  if (p == "visible" || p == "touchable" || p == "enabled") return want_bool(a[2], "VALUE");
  if (p != "text" && p != "icon") return want_any_number(a[2], "VALUE");
  return std::string();
}

// `expect controller [PATH.]NAME INDEX` and `expect transition [PATH.]NAME STATE`: a controller
// or transition of the screen, or of the child at PATH.
Outcome expect_screen_part(ScenarioRun& run, const ScenarioCommand& c) {
  std::string written = run.arg(c, 0);
  bool controller = c.name == "expect controller";
  const char* what = controller ? "controller" : "transition";

  std::vector<UiNode*> owners;
  std::string name = written;
  std::size_t dot = written.rfind('.');
  // Splits at the last dot, and only with text on both sides: "a.b.c" is the part "c" of the child
  // "a.b", while ".c" and "a." are taken whole as names on the screen.
  if (dot != std::string::npos && dot > 0 && dot + 1 < written.size()) {
    std::string path = written.substr(0, dot);
    UiNode* node = run.ui(path);
    if (!node) return fail(run.missing_ui(path));
    owners.push_back(node);
    name = written.substr(dot + 1);
  } else {
    owners = run.screen_roots();
    if (owners.empty()) return fail("no screen is shown");
  }
  // Roots are tried in order and the first one that has the named part decides the check; a later
  // root with a part of the same name is not consulted.
  for (UiNode* owner : owners) {
    if (controller) {
      if (Controller* k = owner->controller(name)) {
        // INDEX was parsed by the table's check for `expect controller`, so the result holds a
        // value.
        int want = static_cast<int>(*parse_scenario_int(c.args[1].text));
        return check(k->selected_index() == want, "page " + std::to_string(k->selected_index()));
      }
    } else if (Transition* t = owner->transition(name)) {
      std::string state = t->playing() ? "playing" : "stopped";
      return check(c.args[1].is(state), state);
    }
  }
  return fail(std::string("no ") + what + " " + quote(name) + " on " +
              (dot == std::string::npos ? "the screen" : quote(written.substr(0, dot))));
}

Outcome expect_object(ScenarioRun& run, const ScenarioCommand& c) {
  std::string name = run.arg(c, 0);
  // The search has to include inactive objects, or `inactive` could not be told from `absent`.
  GameObject* object = run.world().find_including_inactive(name);
  // An object waiting to be destroyed already counts as absent, though the search still finds it.
  // Activity is that of the hierarchy, so an object under an inactive parent reads as inactive.
  std::string state = !object || object->pending_destroy() ? "absent"
                      : object->active_in_hierarchy()      ? "active"
                                                           : "inactive";
  return check(c.args[1].is(state), state);
}

}  // namespace

// Each entry gives the command's name, its least and greatest number of arguments, usage,
// description, argument check, the function that runs it, what it needs, and a preparation step;
// trailing members may be left out.
void add_check_commands(ScenarioCommandTable& t) {
  // The preparation step is essential: without it expect_log finds no registered expectation and
  // returns an error.
  t.add({"expect log", 2, 2, "expect log info|error TEXT",
         "a line of that level with exactly TEXT was logged after the previous match",
         [](const Args& a) {
           return want_one_of(a[0], "LEVEL", {"info", "error"});
         },
         expect_log, Needs::nothing, prepare_expect_log});
  t.add({"expect nolog",
         1,
         1,
         "expect nolog TEXT",
         "no line with exactly TEXT was logged since the start",
         {},
         expect_nolog,
         Needs::nothing,
         prepare_expect_nolog});
  t.add({"expect settings",
         2,
         2,
         "expect settings KEY VALUE|absent",
         "the settings store",
         {},
         expect_settings});
  t.add({"expect record", 2, 2, "expect record FIELD VALUE", "a field of the entry record",
         [](const Args& a) { return want_name(a[0], "FIELD"); }, expect_record});
  // COUNT is optional, so the argument check tests the size before it touches a third argument.
  t.add({"expect request", 2, 3, "expect request METHOD TARGET [COUNT]",
         "the stub has received that many such requests (default: at least one)",
         [](const Args& a) {
           return first_error({want_method(a[0]), want_target(a[1]),
                               a.size() > 2 ? want_int(a[2], "COUNT", 0, 1000000) : ""});
         },
         expect_requests});
  // Shares its runner with `expect request`, which recognises this command by its exact name;
  // renaming it here alone would turn the check into its opposite.
  t.add({"expect norequest", 2, 2, "expect norequest METHOD TARGET",
         "the stub has received no such request",
         [](const Args& a) {
           return first_error({want_method(a[0]), want_target(a[1])});
         },
         expect_requests});
  t.add({"expect upload", 2, 2, "expect upload PART VALUE|@FILE",
         "the last multipart upload has a part of that name with that content",
         [](const Args& a) { return want_name(a[0], "PART"); }, expect_upload});
  t.add({"expect file", 2, 2, "expect file PATH exists|absent", "a file on the device",
         [](const Args& a) {
           return first_error(
               {want_name(a[0], "PATH"), want_one_of(a[1], "the state", {"exists", "absent"})});
         },
         expect_file});
  t.add({"expect browser", 1, 1, "expect browser URL",
         "the app has asked the system to open that URL",
         [](const Args& a) { return want_name(a[0], "URL"); }, expect_browser});
  t.add({"expect scene", 1, 1, "expect scene SCENE",
         "the active scene has that build index or name",
         [](const Args& a) { return want_name(a[0], "SCENE"); }, expect_scene, Needs::app});
  t.add({"expect ui", 3, 3, "expect ui PATH PROPERTY VALUE", "a property of a UI child",
         check_expect_ui, expect_ui, Needs::app});
  // expect_screen_part compares this exact name to choose controllers over transitions, so the two
  // must change together.
  t.add({"expect controller", 2, 2, "expect controller [PATH.]NAME INDEX",
         "the selected page of a controller of the screen (or of the child at PATH)",
         [](const Args& a) {
           return first_error({want_name(a[0], "NAME"), want_int(a[1], "INDEX", 0, 1000000)});
         },
         expect_screen_part, Needs::app});
  t.add({"expect transition", 2, 2, "expect transition NAME playing|stopped",
         "a transition of the screen",
         [](const Args& a) {
           return first_error(
               {want_name(a[0], "NAME"), want_one_of(a[1], "the state", {"playing", "stopped"})});
         },
         expect_screen_part, Needs::app});
  t.add({"expect object", 2, 2, "expect object NAME active|inactive|absent", "a scene object",
         [](const Args& a) {
           return first_error({want_name(a[0], "NAME"),
                               want_one_of(a[1], "the state", {"active", "inactive", "absent"})});
         },
         expect_object, Needs::app});
  // Compares words, not enum values, so the accepted words and those of orientation_name have to
  // agree.
  t.add({"expect orientation", 1, 1, "expect orientation ORIENTATION", "the screen's orientation",
         [](const Args& a) { return want_orientation(a[0]); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           std::string now = orientation_name(run.world().screen().orientation);
           return check(c.args[0].is(now), now);
         },
         Needs::app});
}

}  // namespace snowy::sim
