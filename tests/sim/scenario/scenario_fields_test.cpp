/*
 * Plays short scenario scripts through the parser and the runner, and judges each by its exit code
 * and by the text it leaves. The scripts read and write component fields with set and expect
 * field, before and after the scene exists, and send touch, mouse and key input. Code 0 means
 * every check held, 1 that a check or a held set came to nothing, and 2 that a command could not
 * be accepted or carried out.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/scenario/scenario_runner.h"

namespace snowy::sim {
namespace {

struct Played {
  int code;
  std::string out;  // the report and the reasons together
};

// A script that does not parse gives code 2 with the parser's error and is never run, the same
// code the runner gives for a command it cannot carry out. The name t.scn is what the messages
// below start with.
Played play(const std::string& text) {
  ScenarioParse parse = parse_scenario(text, "t.scn");
  if (!parse.ok()) return {2, parse.error};
  ScenarioOptions options;
  options.assets_dir = SNOWY_SOURCE_DIR "/assets";
  std::ostringstream out, err;
  int code = run_scenario(parse.script, options, out, err);
  return {code, out.str() + err.str()};
}

TEST(ScenarioFields, SetAndExpectFieldReadAndWriteComponents) {
  // Values are compared by meaning and not by text: a turn of -90 equals 270, and 360 equals 0, an
  // intensity of 4 matches 4.0004, and a * leaves that number unchecked. The set through
  // @LightBeam names a component instead of an object, and the value is then found on 灯泡.
  Played p = play(R"(
# Before the scene exists: applied when scene 2 is built, before its objects wake.
set Train Transform localPosition "0 0.5 0"
start
load 2
expect field Train Transform localPosition "0 0.5 0"
expect field Train Transform parent 雪夜快线
expect field Train Transform localScale "* 0.40242735 *"
set Train Transform localRotation "0 -90 0"
expect field Train Transform localRotation "0 270 0"
expect field Train Transform localRotation "360 -90 0"
expect field "Headlamp Beam" LightBeam enabled false
set "Headlamp Beam" LightBeam colourMode gradient
set @LightBeam LightBeam intensity 4
expect field "Headlamp Beam" LightBeam colourMode gradient
expect field 灯泡 LightBeam intensity 4.0004
expect field ARCamera Camera orthographic false
set ARCamera Camera cullingMask 5
expect field ARCamera Camera cullingMask 5
set Train Transform parent none
expect field Train Transform parent none
)");
  EXPECT_EQ(p.code, 0) << p.out;
}

// A set that comes before the scene holds its values before the first frame: the launch screen,
// disabled as scene data, never opens the home screen.
TEST(ScenarioFields, ASetBeforeStartIsSceneData) {
  Played p = play(R"(
set Launch LaunchScreen enabled false
start
frame 3
expect scene 0
expect field @LaunchScreen LaunchScreen enabled false
)");
  EXPECT_EQ(p.code, 0) << p.out;
}

TEST(ScenarioFields, WhatIsMissingOrDoesNotFitIsNamed) {
  struct Case {
    const char* script;
    int code;
    const char* says;
  };
  // What the scene turns out to lack gives code 1, such as a missing object or component. A value
  // or field that a set cannot take gives 2, as does a malformed value or an expect before start.
  // A set for an object that never appears is reported only once the run has had its chance, yet
  // still under its own line, here t.scn:1.
  const Case cases[] = {
      {"start\nload 2\nexpect field Train Camera enabled true", 1,
       "\"Train\" has no component \"Camera\" (its components: Transform"},
      {"start\nload 2\nexpect field ARCamera Camera colour red", 1,
       "Camera of \"ARCamera\" has no field \"colour\" (its fields: enabled cullingMask "
       "orthographic orthographicSize)"},
      {"start\nload 2\nexpect field Nobody Transform parent none", 1,
       "no object \"Nobody\" in the scene"},
      {"start\nload 2\nexpect field @Nothing Transform parent none", 1,
       "no object with a Nothing component in the scene"},
      {"start\nload 2\nexpect field Train Transform localPosition \"1 2 3\"", 1,
       "found: \"0 0 0\""},
      {"set Nobody Transform parent none\nstart\nload 2\nframe", 1,
       "t.scn:1: set Nobody Transform parent none\n      found: no object \"Nobody\" was in any "
       "scene since, so the field was never set"},
      {"set Train Camera enabled false\nstart\nload 2", 1,
       "t.scn:1: set Train Camera enabled false\n      found: \"Train\" has no component"},
      {"start\nload 2\nset ARCamera Camera cullingMask -1", 2,
       "Camera cullingMask: \"-1\" is not a whole number from 0 in range"},
      {"start\nload 2\nset Train Transform parent Train", 2, "cannot become a child of itself"},
      {"set Train Transform colour red", 2,
       "set: Transform has no field \"colour\" (its fields: position, localPosition, rotation, "
       "localRotation, localScale, parent)"},
      {"expect field Train Transform position \"1 2\"", 2,
       "expect field: VALUE of Transform position must be three numbers, not \"1 2\""},
      {"set @ Transform parent none", 2, "set: OBJECT must be a name or @CLASS, not \"@\""},
      {"expect field Train Transform parent none", 2, "expect field needs the app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Played p = play(c.script);
    EXPECT_EQ(p.code, c.code) << p.out;
    EXPECT_NE(p.out.find(c.says), std::string::npos) << p.out;
  }
}

TEST(ScenarioInput, InputCommandsParseAndRun) {
  // The finger, the button and LeftAlt are held over the first frame and let go before the last
  // two, so a frame runs with the input down and others after its release.
  Played p = play(R"(
start
touch down 0 100 200
mouse down 0
mouse move 3 -4
mouse wheel 1
key down LeftAlt
frame
touch move 0 120 200
touch up 0
mouse up 0
key up LeftAlt
frame 2
)");
  EXPECT_EQ(p.code, 0) << p.out;
  // In turn: a missing coordinate, an unknown action, a button out of range, a word for a number,
  // no key name, and a negative finger.
  for (const char* bad : {"touch down 0 1", "touch sideways 0", "mouse down 3", "mouse wheel up",
                          "key down", "touch down -1 0 0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(play(bad).code, 2);
  }
}

}  // namespace
}  // namespace snowy::sim
