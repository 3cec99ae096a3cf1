#pragma once
// What the scenario's log checks need to know about a whole run, gathered as the lines are
// written: the device's log keeps only a bounded capture of recent lines, and a check may look
// back to the start of the run.
//
// Before the run, each `expect log` of the script registers its level and text in script order,
// and each `expect nolog` its text. While the app runs, the watch matches the registered
// expectations in order, each at the first line of its level and text after the line that the
// previous one matched, which is the line that check finds when it runs; and it notes the first
// line at which every registered text appeared, at whichever level. What it keeps grows with the
// script, never with the log.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/services/log.h"

namespace snowy::sim {

class LogWatch {
 public:
  // Where a text first appeared: its line number in the log (1 for the first line written).
  struct Seen {
    std::size_t line = 0;
    LogLevel level = LogLevel::info;
  };

  // Starts watching `log` (once; later calls do nothing). The log must outlive the watch or
  // the watch must end first; either order is safe.
  void watch(Log& log);

  // Registers the next `expect log` of the script; returns its index (0, 1, ...).
  std::size_t expect(LogLevel level, std::string text);
  // Registers a text whose first appearance a check asks about.
  void note(std::string text);

  // The line the expectation matched, if it has; expectations match in order.
  std::optional<std::size_t> matched_line(std::size_t index) const;
  // The line the expectation before this one matched; 0 for the first.
  std::size_t previous_match(std::size_t index) const;
  // The first appearance of a registered text, if it has appeared.
  std::optional<Seen> first_seen(const std::string& text) const;

 private:
  void on_line(const LogLine& line);

  struct Expectation {
    LogLevel level;
    std::string text;
  };
  std::vector<Expectation> expected_;
  std::vector<std::size_t> matched_;  // lines of expected_[0 .. matched_.size())
  std::map<std::string, std::optional<Seen>, std::less<>> texts_;
  std::size_t written_ = 0;  // line number of the last line seen
  Connection connection_;
};

}  // namespace snowy::sim
