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
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  if (written_event_.listener_count() > 0) written_event_.invoke(lines_.back());
}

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
