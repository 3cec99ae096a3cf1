#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"

namespace snowy {

enum class LogLevel { info, warning, error };

// One line as it was written: its level and its text, byte for byte (no trimming, no
// re-encoding, embedded newlines kept).
struct LogLine {
  LogLevel level;
  std::string text;

  bool operator==(const LogLine&) const = default;
};

// The platform log. It keeps a bounded capture of the most recent lines in memory, so that tests
// and the simulator can read exactly what the app logged lately while a long run (a screen that
// logs every frame, for hours) holds its memory flat; whoever needs every line of a run watches
// them as they are written (on_write). Optionally each line is also echoed to stderr as
// "[info] text", "[warning] text" or "[error] text".
//
// Requires: used from the main thread only (no locking).
class Log {
 public:
  // The capture keeps at least the last kCaptureLines lines, or as many of the last ones as hold
  // kCaptureBytes of text when that is fewer (never fewer than the newest line), and at most
  // twice as many lines and bytes.
  static constexpr std::size_t kCaptureLines = 10000;
  static constexpr std::size_t kCaptureBytes = std::size_t{4} << 20;

  Log() = default;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view text) { write(LogLevel::info, text); }
  void warning(std::string_view text) { write(LogLevel::warning, text); }
  void error(std::string_view text) { write(LogLevel::error, text); }
  void write(LogLevel level, std::string_view text);

  // The captured lines, oldest first: the last lines().size() of the written() lines. The
  // reference stays valid until the next write or clear().
  const std::vector<LogLine>& lines() const { return lines_; }
  // Lines written since construction or the last clear(), captured or not.
  std::size_t written() const { return written_; }
  void clear();

  // Smaller or larger bounds for the capture (at least one line each). Takes effect from the
  // next write.
  void set_capture_limits(std::size_t lines, std::size_t bytes);

  // Calls `listener` with each line written from now on, in order, right after it is captured,
  // until the connection goes. A listener must not write to the log.
  [[nodiscard]] Connection on_write(std::function<void(const LogLine&)> listener) {
    return written_event_.connect(std::move(listener));
  }

  // Counts captured lines with exactly this level and text.
  std::size_t count(LogLevel level, std::string_view text) const;
  bool contains(LogLevel level, std::string_view text) const { return count(level, text) > 0; }

  // Off by default. Echoed lines are written with one call each, so lines of the log never
  // interleave with each other on stderr, and with their control characters escaped
  // (escape_control_characters), so that no text a line carries can forge another line.
  void set_echo(bool on) { echo_ = on; }
  bool echo() const { return echo_; }

 private:
  void trim();

  std::vector<LogLine> lines_;
  std::size_t bytes_ = 0;  // text held by lines_
  std::size_t written_ = 0;
  std::size_t max_lines_ = kCaptureLines;
  std::size_t max_bytes_ = kCaptureBytes;
  Event<const LogLine&> written_event_;
  bool echo_ = false;
};

// "info" or "error".
std::string_view to_string(LogLevel level);

// The text with every control character (below U+0020, and DEL) written as an escape: \n, \r,
// \t, else \xHH. What a log line quotes from outside can then never start a line of its own.
std::string escape_control_characters(std::string_view text);

// The longest start of `text` of at most `max_bytes` that ends at a UTF-8 character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t max_bytes);

// Outside text (a server's reply, a typed value) as a log line quotes it: at most `max_bytes`
// of it, cut at a character boundary and followed by "…" and the whole size when cut, with
// control characters escaped, in double quotes.
std::string quote_for_log(std::string_view text, std::size_t max_bytes = 120);

}  // namespace snowy
