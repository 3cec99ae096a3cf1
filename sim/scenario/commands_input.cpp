// A user's fingers, pointer and keys. Scripts give screen positions from the top-left corner;
// the engine's Input counts from the bottom-left, +y up. Everything takes effect in the next
// frame, as on a device.

#include "platform/core/world.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// Dereferences the parse result without testing it, so it may be used only on arguments that the
// command's check has passed through want_any_number, which parses the same text.
float number(const ScenarioArg& a) { return static_cast<float>(*parse_scenario_number(a.text)); }
// Has the same precondition as number(). The cast to int loses nothing, because the checks here
// keep finger IDs at or below 1000000 and buttons to 0, 1 and 2.
int whole(const ScenarioArg& a) { return static_cast<int>(*parse_scenario_int(a.text)); }

// A script position (pixels from the top-left corner) in the engine's screen coordinates.
Vec2 screen_point(ScenarioRun& run, const ScenarioArg& x, const ScenarioArg& y) {
  // On a screen 1920 pixels high, a script Y of 100 becomes 1820 and a Y of 0 becomes 1920, the
  // top edge. The height is read when the command runs, so a change of screen size counts for the
  // commands after it. Nothing is clamped: a Y of 2000 gives -80.
  return {number(x), static_cast<float>(run.world().screen().height) - number(y)};
}

std::string check_finger(const ScenarioArg& id) { return want_int(id, "ID", 0, 1000000); }

// Only the form of X and Y is checked, not their range, so a script may place a finger outside the
// screen. When several arguments are wrong, the leftmost one is reported.
std::string check_position(const Args& a) {
  return first_error({check_finger(a[0]), want_any_number(a[1], "X"), want_any_number(a[2], "Y")});
}

// The button is compared as a word and not as a number, so "01" is refused although it would parse
// as 1.
std::string check_button(const Args& a) { return want_one_of(a[0], "BUTTON", {"0", "1", "2"}); }

}  // namespace

void add_input_commands(ScenarioCommandTable& t) {
  t.add({"touch down", 3, 3, "touch down ID X Y",
         "a finger goes down at X, Y (pixels from the top-left corner)", check_position,
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().touch_down(whole(c.args[0]),
                                          screen_point(run, c.args[1], c.args[2]));
           return done();
         },
         Needs::app});
  t.add({"touch move", 3, 3, "touch move ID X Y", "a finger that is down moves to X, Y",
         check_position,
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().touch_move(whole(c.args[0]),
                                          screen_point(run, c.args[1], c.args[2]));
           return done();
         },
         Needs::app});
  t.add({"touch up", 1, 1, "touch up ID", "a finger leaves the screen",
         [](const Args& a) { return check_finger(a[0]); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // Only the ID links this to the earlier `touch down`, so a script must use the same
           // number for the whole gesture.
           run.world().input().touch_up(whole(c.args[0]));
           return done();
         },
         Needs::app});
  t.add({"mouse down", 1, 1, "mouse down BUTTON", "pointer button 0, 1 or 2 is held", check_button,
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // This sets a state and not a single click: `mouse up` with the same button is the
           // command that sets it back.
           run.world().input().set_mouse_button(whole(c.args[0]), true);
           return done();
         },
         Needs::app});
  t.add({"mouse up", 1, 1, "mouse up BUTTON", "pointer button 0, 1 or 2 is released", check_button,
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().set_mouse_button(whole(c.args[0]), false);
           return done();
         },
         Needs::app});
  t.add({"mouse move", 2, 2, "mouse move DX DY",
         "the axes \"Mouse X\" and \"Mouse Y\" read DX and DY in the next frame",
         [](const Args& a) {
           return first_error({want_any_number(a[0], "DX"), want_any_number(a[1], "DY")});
         },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // The deltas go to the axes as written. Unlike the Y of a touch, DY is not turned
           // around by screen_point, so a DY of 5 reads as 5.
           run.world().input().set_axis("Mouse X", number(c.args[0]));
           run.world().input().set_axis("Mouse Y", number(c.args[1]));
           return done();
         },
         Needs::app});
  t.add({"mouse wheel", 1, 1, "mouse wheel D",
         "the axis \"Mouse ScrollWheel\" reads D in the next frame",
         [](const Args& a) { return want_any_number(a[0], "D"); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().set_axis("Mouse ScrollWheel", number(c.args[0]));
           return done();
         },
         Needs::app});
  t.add({"key down", 1, 1, "key down NAME", "a key is held from the next frame on",
         [](const Args& a) { return want_name(a[0], "NAME"); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           // Sets a held state under this name, whereas the `key` command presses a key once. The
           // matching `key up` must give the same name to clear it.
           run.world().input().set_key_held(run.arg(c, 0), true);
           return done();
         },
         Needs::app});
  t.add({"key up", 1, 1, "key up NAME", "a held key is released from the next frame on",
         [](const Args& a) { return want_name(a[0], "NAME"); },
         [](ScenarioRun& run, const ScenarioCommand& c) {
           run.world().input().set_key_held(run.arg(c, 0), false);
           return done();
         },
         Needs::app});
}

}  // namespace snowy::sim
