// The log checks of a scenario hold for the whole run, however few lines the device's log keeps:
// the home screen logs a line every frame, so the capture drops the start of a run within
// seconds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/scenario/scenario_runner.h"

namespace snowy::sim {
namespace {

struct RunResult {
  int code;
  std::string out, err;
};

RunResult run(const std::string& script) {
  ScenarioParse parse = parse_scenario(script, "long.scn");
  EXPECT_TRUE(parse.ok()) << parse.error;
  ScenarioOptions options;
  options.assets_dir = SNOWY_SOURCE_DIR "/assets";
  options.log_capture_lines = 20;
  std::ostringstream out, err;
  int code = run_scenario(parse.script, options, out, err);
  return {code, out.str(), err.str()};
}

// An empty stored number makes the home screen log its housekeeping line once, at its start.
const std::string kLongRun =
    "settings set 上传状态 \"\"\n"
    "start home\n"
    "wait 5\n";  // 300 frames, each logging its countdown line

TEST(ScenarioLogChecks, LinesLongGoneFromTheCaptureAreStillFoundInOrder) {
  RunResult r = run(kLongRun +
                    "expect log error 遇到程序BUG，将初始化\n"
                    "expect log error 正式版发布用的功能\n"
                    "expect nolog 当前网络错误\n");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("3 passed, 0 failed"), std::string::npos) << r.out;
}

TEST(ScenarioLogChecks, ALineLoggedAtTheStartCountsForNologAndForTheOrder) {
  const struct {
    const char* checks;
    const char* found;
  } cases[] = {
      {"expect nolog 遇到程序BUG，将初始化\n", "found: logged as line "},
      {"expect log error 正式版发布用的功能\nexpect log error 遇到程序BUG，将初始化\n",
       "before the line matched by the previous `expect log`"},
      {"expect log info 遇到程序BUG，将初始化\n", "found: logged at level error (line "},
      {"expect log error 正式版发布用的功能\nexpect log error 不会出现\n", "lines no longer kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checks);
    RunResult r = run(kLongRun + c.checks);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace snowy::sim
