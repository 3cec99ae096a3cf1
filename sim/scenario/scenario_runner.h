#pragma once
// Runs a scenario script (docs/scenario.md) on a fresh simulated device whose entry server is the
// loopback entry stub, and reports its checks.
//
// Exit codes: 0 every check held; 1 a check did not hold (the run stops there); 2 the script
// cannot be read or a command cannot run (an unknown UI child to click, a missing @FILE, a
// command given before `start`, ...). The report goes to `out`: with `verbose` one line per
// check, then always a last line "N passed, M failed" (for exit codes 0 and 1). Reasons for exit
// code 2 go to `err` as "FILE:LINE: reason".

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "sim/scenario/scenario_parser.h"

namespace snowy {
class World;
}

namespace snowy::sim {

// Reads one field of the entry record of the app running in the World by its name; nothing for
// an unknown field or while no record exists.
using RecordFieldReader =
    std::function<std::optional<std::string>(const World& world, const std::string& field)>;

// The app's own reader (the live entry record of the running app).
RecordFieldReader app_record_fields();

struct ScenarioOptions {
  // Where the device lives (data/, cache/, pictures/), the stub's requests/ and the screenshots.
  // "" runs in a temporary folder that is removed at the end. An existing folder is reused only
  // when it is empty or was made by an earlier run (then its device folders are emptied first).
  std::string out_dir;
  std::string assets_dir;  // the app's packaged assets (the repository's assets/ folder)
  bool verbose = false;    // one line per check
  bool echo_log = false;   // also print the device's log lines to stderr as they are written
  // How many recent lines the device's log keeps (0: its own bound); the log checks see the
  // whole run whatever it is.
  std::size_t log_capture_lines = 0;
  // The two partner pages the app opens (from the configuration file). The entry server is
  // always the run's own loopback stub.
  std::string partner_page_1, partner_page_2;
  RecordFieldReader record_field = app_record_fields();
};

// Runs a parsed script; returns the exit code.
int run_scenario(const ScenarioScript& script, const ScenarioOptions& options, std::ostream& out,
                 std::ostream& err);

// Reads, parses and runs the script at `path` (exit code 2 when it cannot be read or parsed).
int play_scenario(const std::string& path, const ScenarioOptions& options, std::ostream& out,
                  std::ostream& err);

// Numbers as the app writes them: the shortest decimal text that reads back as the same value
// ("1", "0.1", "-2.5", "1e+21").
std::string format_scenario_number(float value);
std::string format_scenario_number(double value);

}  // namespace snowy::sim
