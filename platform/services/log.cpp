#include "platform/services/log.h"

#include <algorithm>
#include <cstdio>

namespace snowy {

std::string_view to_string(LogLevel level) { return level == LogLevel::error ? "error" : "info"; }

void Log::write(LogLevel level, std::string_view text) {
  lines_.push_back(LogLine{level, std::string(text)});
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
}

std::size_t Log::count(LogLevel level, std::string_view text) const {
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(),
                    [&](const LogLine& l) { return l.level == level && l.text == text; }));
}

}  // namespace snowy
