#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snowy {

// A civil date and time as shown on the device, with no time zone attached.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;

  // Seconds since 1970-01-01 00:00:00 of the same civil calendar (proleptic Gregorian, every
  // day 86400 seconds). Fields out of range carry over (month 13 is January of the next year,
  // day 0 the last day of the previous month, second 60 the next minute).
  int64_t to_seconds() const;
  // The inverse of to_seconds for in-range values.
  static LocalDateTime from_seconds(int64_t seconds);
  // Exactly "YYYY-MM-DD HH:MM:SS" with every field in range (a real calendar day, hour 0..23,
  // minute and second 0..59); anything else gives nothing.
  static std::optional<LocalDateTime> parse(std::string_view text);
  // "YYYY-MM-DD HH:MM:SS".
  std::string format() const;
  // True when every field is in range (what parse accepts, years 1..9999 aside).
  bool valid() const;

  auto operator<=>(const LocalDateTime&) const = default;
};

// The device's local date-time, as a service so that tests and the simulator can set it.
class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;
  // Seconds, with fraction, since 1970-01-01 00:00:00 of local civil time.
  virtual double now_local_seconds() const = 0;
  // The current local date-time, seconds truncated.
  LocalDateTime now_local() const;
};

// The real local time of this machine, in its current time zone.
class SystemClock : public Clock {
 public:
  double now_local_seconds() const override;
};

// A clock that moves only when told. Time is kept in whole microseconds plus a carried
// remainder, so advancing by 1/60 s per frame for hours neither drifts nor loses fractions.
class SettableClock : public Clock {
 public:
  explicit SettableClock(LocalDateTime start = {}) { set(start); }

  double now_local_seconds() const override;
  void set(LocalDateTime when);
  void set_seconds(double seconds);
  // Moves the clock by seconds (may be negative).
  void advance(double seconds);

 private:
  int64_t micros_ = 0;
  double carry_micros_ = 0;  // |carry| <= 0.5: what rounding to whole microseconds left out
};

}  // namespace snowy
