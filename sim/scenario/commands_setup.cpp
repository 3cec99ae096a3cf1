// Setting up the device: screen, clock, frame rate, random seed, the settings store, the entry
// stub's answers and files on the device.

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "platform/services/clock.h"
#include "platform/services/files.h"
#include "platform/services/settings_store.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"
#include "sim/stub/entry_stub.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// Knows the same four words as want_orientation. A word added to only one of the two would either
// be refused by the check or leave the `screen` command dereferencing an empty result.
std::optional<ScreenOrientation> orientation_from(std::string_view name) {
  if (name == "portrait") return ScreenOrientation::portrait;
  if (name == "portrait-upside-down") return ScreenOrientation::portrait_upside_down;
  if (name == "landscape-left") return ScreenOrientation::landscape_left;
  if (name == "landscape-right") return ScreenOrientation::landscape_right;
  return std::nullopt;
}

// For arguments whose check has already parsed them with want_int: the result is dereferenced
// untested, and the limits used there fit an int.
int whole(const ScenarioArg& a) { return static_cast<int>(*parse_scenario_int(a.text)); }

// The command table demands three to five arguments, so the first three can be read without a test
// and only STATUS and CONTENT-TYPE need one. An empty result means the arguments are acceptable.
std::string check_stub(const Args& a) {
  std::string e = first_error({want_method(a[0]), want_target(a[1])});
  if (!e.empty()) return e;
  const ScenarioArg& body = a[2];
  // These two actions send no answer of the script's own, so a status or content type after them
  // would have no meaning and is refused.
  if (body.is("!fail") || body.is("!wait")) {
    if (a.size() > 3) return body.text + " takes no STATUS or CONTENT-TYPE";
    return std::string();
  }
  // Only an unquoted body can be an action. An unquoted !later is reported as a mistyped action,
  // while the same text in quotes is an ordinary body.
  if (!body.quoted && !body.text.empty() && body.text[0] == '!')
    return "unknown stub action " + quote(body.text) + " (!fail or !wait)";
  if (!body.quoted && body.text == "@") return std::string("@FILE needs a file");
  if (a.size() > 3) {
    e = want_int(a[3], "STATUS", 200, 599);
    if (!e.empty()) return e;
  }
  if (a.size() > 4) {
    if (a[4].text.empty()) return std::string("CONTENT-TYPE must not be empty");
    // The cast to unsigned matters where char is signed: bytes of UTF-8 text from 0x80 up would
    // otherwise be negative and count as control characters.
    for (char c : a[4].text)
      if (static_cast<unsigned char>(c) < 0x20)
        return std::string("CONTENT-TYPE must not hold control characters");
  }
  return std::string();
}

// Relies on check_stub having passed. The two actions must be handled before the body is read, or
// they would be registered as literal answers.
Outcome run_stub(ScenarioRun& run, const ScenarioCommand& c) {
  const Args& a = c.args;
  EntryStub& stub = run.stub();
  std::string method = a[0].text, target = run.arg(c, 1);
  if (a[2].is("!fail")) {
    stub.add_fail(method, target);
    return done();
  }
  if (a[2].is("!wait")) {
    stub.add_wait(method, target);
    return done();
  }
  std::string body;
  // The file is read when the command runs, so the stub answers with the content of that moment. A
  // file that cannot be read fails this command and registers no answer.
  if (auto file = a[2].file()) {
    std::string why;
    auto bytes = run.script_file(*file, why);
    if (!bytes) return error(why);
    body = std::move(*bytes);
  } else {
    body = run.arg(c, 2);
  }
  // With three arguments the status is 200. With four it is the given one, and the call without a
  // content type leaves that to the stub's default.
  int status = a.size() > 3 ? whole(a[3]) : 200;
  if (a.size() > 4)
    stub.add_answer(method, target, std::move(body), status, run.arg(c, 4));
  else
    stub.add_answer(method, target, std::move(body), status);
  return done();
}

// Both the target path and the content are obtained before a folder is created, so a refused path
// or an unreadable script file changes nothing on the device.
Outcome run_file(ScenarioRun& run, const ScenarioCommand& c) {
  std::string why;
  auto path = run.device_path(c.args[0].text, why);
  if (!path) return error(why);
  // The dereference holds because want_file has accepted this argument in the command's check.
  auto bytes = run.script_file(*c.args[1].file(), why);
  if (!bytes) return error(why);
  create_directories(std::filesystem::path(*path).parent_path().string());
  if (std::string e = write_text(*path, *bytes); !e.empty()) return error(e);
  return done();
}

}  // namespace

void add_setup_commands(ScenarioCommandTable& t) {
  t.add({"screen", 2, 3, "screen W H [ORIENTATION]",
         "screen size in pixels; orientation portrait, portrait-upside-down, landscape-left, "
         "landscape-right",
         [](const Args& a) {
           return first_error({want_int(a[0], "W", 1, 4096), want_int(a[1], "H", 1, 4096),
                               a.size() > 2 ? want_orientation(a[2]) : ""});
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           const Args& a = c.args;
           // Without ORIENTATION the one in the device's options is used, so a script can change
           // the size alone. A given word has passed want_orientation, so orientation_from finds
           // it.
           ScreenOrientation o =
               a.size() > 2 ? *orientation_from(a[2].text) : run.device().options().orientation;
           run.device().set_screen(whole(a[0]), whole(a[1]), o);
           return done();
         }});
  t.add({"clock", 1, 2, "clock YYYY-MM-DD HH:MM:SS",
         "the device's local date-time now; it then advances with simulated time",
         [](const Args& a) {
           // Written without quotes, the date and the time arrive as two arguments; quoted
           // together, they arrive as one. Joining them with a blank gives the same text in both
           // cases.
           std::string text = a[0].text;
           if (a.size() == 2) text += " " + a[1].text;
           if (!LocalDateTime::parse(text))
             return "the date-time must be a real YYYY-MM-DD HH:MM:SS, not " + quote(text);
           return std::string();
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           const Args& a = c.args;
           // Must build exactly the text that the check has parsed, since the result is
           // dereferenced untested.
           std::string text = a[0].text + (a.size() > 1 ? " " + a[1].text : "");
           run.device().clock().set(*LocalDateTime::parse(text));
           return done();
         }});
  t.add({"fps", 1, 1, "fps N", "frame time 1/N s from now on",
         [](const Args& a) { return want_int(a[0], "N", 1, 1000); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // An N of 50 gives frames of 0.02 s. The check starts at 1, so there is no division by
           // zero, and the 1.0 keeps it from being an integer division.
           run.device().set_frame_time(1.0 / whole(c.args[0]));
           return done();
         }});
  t.add({"seed", 1, 1, "seed N", "seed of the device's random generator",
         [](const Args& a) {
           // from_chars takes no sign or leading blank for an unsigned type and reports overflow,
           // and comparing `end` refuses trailing text such as "12x". The full range of 64 bits is
           // why want_int, with its signed limits, does not serve here.
           uint64_t v;
           const std::string& s = a[0].text;
           auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
           if (s.empty() || ec != std::errc() || end != s.data() + s.size())
             return "N must be a whole number from 0 to 18446744073709551615, not " + quote(s);
           return std::string();
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // strtoull alone would take "-1" and wrap it around; after the check, only plain digits
           // that fit reach it.
           run.device().reseed(std::strtoull(c.args[0].text.c_str(), nullptr, 10));
           return done();
         }});
  t.add({"settings set",
         2,
         2,
         "settings set KEY VALUE",
         "write the settings store directly",
         {},
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // There is no check for KEY and VALUE beyond their number, so a refusal by the store
           // shows up only here, as an error of the running command.
           if (!run.device().settings().set(run.arg(c, 0), run.arg(c, 1)))
             return error("the settings store did not take the value");
           return done();
         }});
  t.add({"settings delete",
         1,
         1,
         "settings delete KEY",
         "delete a key of the settings store",
         {},
         [](ScenarioRun& run, const ScenarioCommand& c) {
           if (!run.device().settings().remove(run.arg(c, 0)))
             return error("the settings store did not delete the key");
           return done();
         }});
  t.add({"stub", 3, 5, "stub METHOD TARGET BODY [STATUS [CONTENT-TYPE]]",
         "the stub answers such requests with BODY (or @FILE, !fail, !wait)", check_stub,
         run_stub});
  t.add({"file", 2, 2, "file PATH @FILE", "put a file on the device",
         [](const Args& a) {
           return first_error({want_name(a[0], "PATH"), want_file(a[1], "the content")});
         },
         run_file});
}

}  // namespace snowy::sim
