// Running the app: launching, loading scenes, frames and time, a user's actions on the screen,
// named operations, screenshots and restarts.

#include <filesystem>

#include "app/state/scene_map.h"
#include "platform/core/world.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// No argument is valid and means a plain launch. `start` and `restart` share this check, so they
// accept the same targets.
std::string check_launch_target(const Args& a) {
  return a.empty() ? "" : want_one_of(a[0], "the launch target", {"home"});
}

// The screen that `start home` / `restart home` open the app on.
std::string launch_intent_of(const ScenarioCommand& c) {
  // Only the presence of an argument is tested, because check_launch_target lets no word but
  // `home` through. A second target would need a real choice here.
  return c.args.empty() ? "" : std::string(scene_names::kHome);
}

// Text that parses as a whole number is taken as a build index, and other text as a scene name. A
// scene whose name is all digits therefore cannot be reached by name.
Outcome run_load(ScenarioRun& run, const ScenarioCommand& c) {
  std::string scene = run.arg(c, 0);
  auto index = parse_scenario_int(scene);
  // The range is tested before the cast to int, as the parsed value may be wider. Without the
  // test, 4294967296 would wrap to 0 and load the first scene, while now it ends in the "no scene"
  // error.
  bool loaded = index ? (*index >= INT32_MIN && *index <= INT32_MAX &&
                         run.device().load(static_cast<int>(*index)))
                      : run.device().load(scene);
  if (!loaded) return error("no scene " + quote(scene) + " is registered");
  return done();
}

// `click`, `type` and `slide`: as a user's action it happens in the input phase of the next
// frame, to the child found by that path then (the screen may have changed in between). A hidden,
// untouchable or greyed child ignores it.
Outcome run_ui_action(ScenarioRun& run, const ScenarioCommand& c) {
  const std::string& n = c.name;
  std::string path = run.arg(c, 0);
  // This first lookup serves to report a wrong path or kind at the command itself. The node is not
  // handed to the queued action, since it may be gone by the time the action runs.
  UiNode* node = run.ui(path);
  if (!node) return error(run.missing_ui(path));
  if (n == "type" && node->kind() != UiKind::text_input)
    return error(quote(path) + " is a " + std::string(ui_kind_name(node->kind())) +
                 ", not a text_input");
  if (n == "slide" && node->kind() != UiKind::slider)
    return error(quote(path) + " is a " + std::string(ui_kind_name(node->kind())) +
                 ", not a slider");
  World& world = run.world();
  if (n == "click") {
    // The path is captured by value because this function returns before the action runs. The
    // world is captured by reference, which works as the action waits in that world's own input
    // queue. If the path no longer leads to a child by then, nothing happens.
    world.input().queue([&world, path] {
      if (UiNode* target = find_ui(world, path)) target->click();
    });
  } else if (n == "type") {
    // The text is resolved now, while the command runs, and travels with the action.
    world.input().queue([&world, path, text = run.arg(c, 1)] {
      if (UiNode* target = find_ui(world, path)) target->type_text(text);
    });
  } else {
    // This branch is reached only for `slide`, whose check has already parsed VALUE with
    // want_any_number, so the dereference holds. Another command name routed to this function
    // would land here too.
    world.input().queue([&world, path, value = *parse_scenario_number(c.args[1].text)] {
      if (UiNode* target = find_ui(world, path)) target->slide(value);
    });
  }
  return done();
}

// Unlike the UI actions, the operation is called at once and not queued for the next frame, so its
// effects are there for the next command.
Outcome run_call(ScenarioRun& run, const ScenarioCommand& c) {
  World& world = run.world();
  std::string name = run.arg(c, 0), operation = run.arg(c, 1);
  GameObject* object = world.find(name);
  if (!object) {
    // The second search only picks the message: it tells an object that exists but is inactive
    // from one that is not in the scene.
    return error(world.find_including_inactive(name)
                     ? "the object " + quote(name) + " is inactive"
                     : "no object " + quote(name) + " in the scene");
  }
  OperationArgs args;
  // The first two arguments are the object and the operation, so `call Door open fast 3` passes
  // "fast" and "3" to the operation "open" of "Door".
  for (std::size_t i = 2; i < c.args.size(); ++i) args.push_back(run.arg(c, i));
  if (!object->call(operation, args))
    return error("no component of " + quote(name) + " has the operation " + quote(operation));
  return done();
}

// The path is settled first and the picture encoded next, and only then is the disk touched. A
// refused path or a failed encoding therefore leaves no folder or file behind.
Outcome run_screenshot(ScenarioRun& run, const ScenarioCommand& c) {
  namespace fs = std::filesystem;
  // Uses the raw text of the argument, the same text that want_relative_path has checked for
  // absolute paths and "..".
  fs::path path = fs::path(run.output_folder()) / c.args[0].text;
  std::string why;
  auto checked = run.device_path(path.string(), why);
  if (!checked) return error(why);
  Image image = run.device().screenshot();
  std::vector<uint8_t> png = encode_png(image);
  if (png.empty()) return error("the screen could not be encoded as PNG");
  // FILE may name subfolders: for shots/a.png, the folder shots must exist before the file is
  // written.
  create_directories(fs::path(*checked).parent_path().string());
  // write_all reports through its text: an empty string is success, and otherwise the text becomes
  // the command's error.
  if (std::string e = write_all(*checked, png); !e.empty()) return error(e);
  return done();
}

}  // namespace

void add_running_commands(ScenarioCommandTable& t) {
  t.add({"start", 0, 1, "start [home]",
         "launch the app: the platform opens build index 0, which leads through the first "
         "screens; `home` launches it as a link to the home screen, straight there",
         check_launch_target, [](ScenarioRun& run, const ScenarioCommand& c) {
           // `start` is registered without Needs::app because it is what brings the app up, so it
           // has to refuse a second launch itself.
           if (run.started()) return error("the app is already running (use `restart`)");
           run.device().launch(launch_intent_of(c));
           return done();
         }});
  t.add({"load", 1, 1, "load SCENE", "load a scene by build index or by name",
         [](const Args& a) { return want_name(a[0], "SCENE"); }, run_load, Needs::app});
  t.add({"frame", 0, 1, "frame [N]", "run N frames (default 1)",
         [](const Args& a) { return a.empty() ? "" : want_int(a[0], "N", 0, 1000000); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // The check keeps N between 0 and 1000000, so the dereference and the cast to int both
           // hold.
           run.device().frame(
               c.args.empty() ? 1 : static_cast<int>(*parse_scenario_int(c.args[0].text)));
           return done();
         },
         Needs::app});
  t.add({"wait", 1, 1, "wait SECONDS", "run frames until that much simulated time has passed",
         [](const Args& a) { return want_number(a[0], "SECONDS", 0, 86400); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // The check allows 0 to 86400 seconds, which is one day of simulated time.
           run.device().wait(*parse_scenario_number(c.args[0].text));
           return done();
         },
         Needs::app});
  t.add({"click", 1, 1, "click PATH", "click a UI child of the current screen",
         [](const Args& a) { return want_name(a[0], "PATH"); }, run_ui_action, Needs::app});
  // TEXT is left unchecked, so it may be empty. Whether PATH leads to a text input is known only
  // at run time and is tested in run_ui_action.
  t.add({"type", 2, 2, "type PATH TEXT", "set the text of a text input",
         [](const Args& a) { return want_name(a[0], "PATH"); }, run_ui_action, Needs::app});
  t.add({"slide", 2, 2, "slide PATH VALUE", "set a slider's value as a user would",
         [](const Args& a) {
           return first_error({want_name(a[0], "PATH"), want_any_number(a[1], "VALUE")});
         },
         run_ui_action, Needs::app});
  t.add({"key", 1, 1, "key NAME", "a hardware key goes down in the next frame",
         [](const Args& a) { return want_key_name(a[0], "NAME"); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().press_key(run.arg(c, 0));
           return done();
         },
         Needs::app});
  t.add({"focus", 1, 1, "focus lost|back", "the app loses or regains focus",
         [](const Args& a) {
           return want_one_of(a[0], "the focus", {"lost", "back"});
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // The check admits only "lost" and "back", so "lost" arrives here as false.
           run.device().set_focus(c.args[0].is("back"));
           return done();
         },
         Needs::app});
  // At least the object and the operation must be given; the operation's own arguments have no
  // upper limit.
  t.add({"call", 2, ScenarioCommandDef::kAnyNumber, "call OBJECT OPERATION [ARG...]",
         "call a named operation on the scene object of that name",
         [](const Args& a) {
           return first_error({want_name(a[0], "OBJECT"), want_name(a[1], "OPERATION")});
         },
         run_call, Needs::app});
  t.add({"screenshot", 1, 1, "screenshot FILE",
         "write the current screen as a PNG under the output folder",
         [](const Args& a) { return want_relative_path(a[0], "FILE"); }, run_screenshot});
  t.add({"restart", 0, 1, "restart [home]",
         "end the app and launch it again on the same device (`home`: as `start home`)",
         check_launch_target,
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.device().restart(launch_intent_of(c));
           return done();
         },
         Needs::app});
}

}  // namespace snowy::sim
