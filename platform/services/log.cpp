/*
 * Appends log lines to an in-memory capture, passes them on to stderr and listeners, and makes
 * outside text fit to quote. A write stores the line first, then trims an overgrown capture, then
 * echoes, then notifies. The byte total must change together with the captured lines, because
 * trimming relies on it.
 */
#include "platform/services/log.h"

#include <algorithm>
#include <cstdio>

namespace snowy {

std::string_view to_string(LogLevel level) {
  switch (level) {
    case LogLevel::info:
      return "info";
    case LogLevel::warning:
      return "warning";
    case LogLevel::error:
      return "error";
  }
  return "info";
}

void Log::write(LogLevel level, std::string_view text) {
  lines_.push_back(LogLine{level, std::string(text)});
  bytes_ += text.size();
  ++written_;
  // Dropping the oldest lines only once the capture holds twice its bounds keeps a write
  // constant-time on average.
  if (lines_.size() > 2 * max_lines_ || bytes_ > 2 * max_bytes_) trim();
  if (echo_) {
    std::string line;
    line.reserve(text.size() + 9);
    line += '[';
    line += to_string(level);
    line += "] ";
    line += escape_control_characters(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  // Trimming never drops the newest line, so back() is still the line just written.
  if (written_event_.listener_count() > 0) written_event_.invoke(lines_.back());
}

std::string escape_control_characters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass the range test and stay as they are.
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

std::string_view cut_at_character(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[cut] is the first byte left out; a continuation byte there means the cut falls inside a
  // character. For "aé" (61 C3 A9) and a limit of 2, A9 moves the cut back to 1.
  std::size_t cut = max_bytes;
  // Back to the start of a UTF-8 sequence, so that no character is cut in two.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string quote_for_log(std::string_view text, std::size_t max_bytes) {
  // Cut before escaping, so that no escape is split; the limit counts raw bytes and the quoted
  // form can be longer.
  std::string_view shown = cut_at_character(text, max_bytes);
  // Appended piece by piece: GCC 12 misreads `"\"" + std::string` as an overlapping copy.
  std::string out(1, '"');
  out += escape_control_characters(shown);
  out += '"';
  if (shown.size() < text.size()) out += "… (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Finds how many of the oldest lines must go, then erases them in one move. With a bound of 2
// lines, the fifth write finds 5 > 4 and drops 3.
void Log::trim() {
  std::size_t drop = 0, bytes = bytes_;
  while (drop + 1 < lines_.size() && (lines_.size() - drop > max_lines_ || bytes > max_bytes_))
    bytes -= lines_[drop++].text.size();
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
  bytes_ = bytes;
}

void Log::clear() {
  lines_.clear();
  bytes_ = 0;
  written_ = 0;
}

void Log::set_capture_limits(std::size_t lines, std::size_t bytes) {
  max_lines_ = std::max<std::size_t>(lines, 1);
  max_bytes_ = std::max<std::size_t>(bytes, 1);
}

std::size_t Log::count(LogLevel level, std::string_view text) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(),
                    [&](const LogLine& l) { return l.level == level && l.text == text; }));
}

}  // namespace snowy
