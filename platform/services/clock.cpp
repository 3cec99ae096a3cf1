/*
 * Converts between civil date-times and a count of seconds since 1970, and supplies clocks that
 * report local time on that same scale. The calendar work is left to std::chrono, with floor
 * division keeping times before 1970 correct. The settable clock counts integer microseconds and
 * carries the rounding error of each step into the next.
 */
#include "platform/services/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace snowy {

namespace {

// Rounds toward minus infinity where C++ division truncates toward zero: -1 by 86400 gives -1, not
// 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t LocalDateTime::to_seconds() const {
  using namespace std::chrono;
  // Counted from 0 so that whole years divide out: month 0 becomes -1, which is one year back and
  // month index 11, December.
  int64_t months = static_cast<int64_t>(month) - 1;
  int64_t years = static_cast<int64_t>(year) + floor_div(months, 12);
  months -= floor_div(months, 12) * 12;
  sys_days first{std::chrono::year(static_cast<int>(years)) /
                 std::chrono::month(static_cast<unsigned>(months + 1)) / 1};
  // The day is added as a plain count from the first of the month, so day 0 or day 40 crosses
  // month ends by itself.
  int64_t days = first.time_since_epoch().count() + static_cast<int64_t>(day) - 1;
  return days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 +
         second;
}

LocalDateTime LocalDateTime::from_seconds(int64_t seconds) {
  using namespace std::chrono;
  int64_t days = floor_div(seconds, 86400);
  // Always 0..86399, even for negative input: -1 second gives day -1 and rest 86399, which is
  // 1969-12-31 23:59:59.
  int64_t rest = seconds - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days(days)}};
  LocalDateTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool LocalDateTime::valid() const {
  using namespace std::chrono;
  // Tested before the casts to unsigned below, which would wrap negative values; ok() then rejects
  // days such as February 30.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                     std::chrono::day(static_cast<unsigned>(day))};
  return ymd.ok() && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
         second <= 59;
}

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view text) {
  // Positions of the fields in "YYYY-MM-DD HH:MM:SS" and the separators between them.
  constexpr std::string_view shape = "0000-00-00 00:00:00";
  if (text.size() != shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in the shape stands for any digit; other characters must match exactly.
    if (shape[i] == '0' ? !digit : text[i] != shape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  LocalDateTime t{number(0, 4),  number(5, 2),  number(8, 2),
                  number(11, 2), number(14, 2), number(17, 2)};
  if (!t.valid()) return std::nullopt;
  return t;
}

std::string LocalDateTime::format() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

LocalDateTime Clock::now_local() const {
  // Floor rather than a bare cast, so -0.5 falls in second -1 and not 0.
  return LocalDateTime::from_seconds(static_cast<int64_t>(std::floor(now_local_seconds())));
}

double SystemClock::now_local_seconds() const {
  using namespace std::chrono;
  auto since_epoch = system_clock::now().time_since_epoch();
  auto whole = duration_cast<seconds>(since_epoch);
  // duration_cast truncates toward zero, so a time before the epoch is stepped back to keep the
  // fraction in 0..1.
  if (whole > since_epoch) whole -= seconds(1);
  std::time_t utc = static_cast<std::time_t>(whole.count());
  std::tm local{};
  long offset = 0;
  // If the conversion fails, the offset stays 0 and the result is UTC.
  if (localtime_r(&utc, &local) != nullptr) offset = local.tm_gmtoff;
  double fraction = duration<double>(since_epoch - whole).count();
  return static_cast<double>(whole.count() + offset) + fraction;
}

double SettableClock::now_local_seconds() const { return static_cast<double>(micros_) * 1e-6; }

void SettableClock::set(LocalDateTime when) {
  micros_ = when.to_seconds() * 1'000'000;
  carry_micros_ = 0;
}

void SettableClock::set_seconds(double seconds) {
  double micros = seconds * 1e6;
  micros_ = std::llround(micros);
  carry_micros_ = micros - static_cast<double>(micros_);
}

void SettableClock::advance(double seconds) {
  // At 1/60 s a step is 16666.67 microseconds: the first call adds 16667 and carries -0.33, the
  // second adds 16666 and carries 0.33, the third adds 16667, making exactly 50000.
  double step = seconds * 1e6 + carry_micros_;
  int64_t whole = std::llround(step);
  carry_micros_ = step - static_cast<double>(whole);
  micros_ += whole;
}

}  // namespace snowy
