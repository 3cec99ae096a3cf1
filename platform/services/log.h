#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace snowy {

enum class LogLevel { info, error };

// One line as it was written: its level and its text, byte for byte (no trimming, no
// re-encoding, embedded newlines kept).
struct LogLine {
  LogLevel level;
  std::string text;

  bool operator==(const LogLine&) const = default;
};

// The platform log: every line is kept in memory in the order written, so tests and the
// simulator can read exactly what the app logged; optionally each line is also echoed to stderr
// as "[info] text" or "[error] text".
//
// Requires: used from the main thread only (no locking).
class Log {
 public:
  Log() = default;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view text) { write(LogLevel::info, text); }
  void error(std::string_view text) { write(LogLevel::error, text); }
  void write(LogLevel level, std::string_view text);

  // All lines since construction or the last clear(), oldest first. The reference stays valid
  // until the next write or clear().
  const std::vector<LogLine>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

  // Counts lines with exactly this level and text.
  std::size_t count(LogLevel level, std::string_view text) const;
  bool contains(LogLevel level, std::string_view text) const { return count(level, text) > 0; }

  // Off by default. Echoed lines are written with one call each, so lines of the log never
  // interleave with each other on stderr.
  void set_echo(bool on) { echo_ = on; }
  bool echo() const { return echo_; }

 private:
  std::vector<LogLine> lines_;
  bool echo_ = false;
};

// "info" or "error".
std::string_view to_string(LogLevel level);

}  // namespace snowy
