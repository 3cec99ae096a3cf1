/*
 * Follows a log line by line and remembers only what later checks ask for. The size of matched_
 * doubles as the index of the expectation awaited next, so matched_[i] belongs to expected_[i].
 * Registration has to come first, because lines already received are not looked at again.
 */
#include "sim/scenario/log_watch.h"

namespace snowy::sim {

void LogWatch::watch(Log& log) {
  if (connection_.connected()) return;
  // Counting goes on from the lines already written, so the numbers agree with the log's own.
  written_ = log.written();
  connection_ = log.on_write([this](const LogLine& line) { on_line(line); });
}

std::size_t LogWatch::expect(LogLevel level, std::string text) {
  note(text);
  expected_.push_back({level, std::move(text)});
  return expected_.size() - 1;
}

void LogWatch::note(std::string text) { texts_.try_emplace(std::move(text)); }

std::optional<std::size_t> LogWatch::matched_line(std::size_t index) const {
  if (index >= matched_.size()) return std::nullopt;
  return matched_[index];
}

std::size_t LogWatch::previous_match(std::size_t index) const {
  return index == 0 ? 0 : matched_line(index - 1).value_or(0);
}

std::optional<LogWatch::Seen> LogWatch::first_seen(const std::string& text) const {
  auto it = texts_.find(text);
  return it == texts_.end() ? std::nullopt : it->second;
}

void LogWatch::on_line(const LogLine& line) {
  ++written_;
  if (auto it = texts_.find(line.text); it != texts_.end() && !it->second)
    it->second = Seen{written_, line.level};
  // One line satisfies at most one expectation: two equal ones need two lines.
  if (matched_.size() < expected_.size()) {
    const Expectation& next = expected_[matched_.size()];
    if (next.level == line.level && next.text == line.text) matched_.push_back(written_);
  }
}

}  // namespace snowy::sim
