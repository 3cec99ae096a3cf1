/*
 * Checks the conversion between calendar fields, text and seconds counted from 1970, and the
 * clocks built on it. Parsing is strict, while to_seconds accepts fields out of range and carries
 * them over, so the two are tested apart. The settable clock holds fractions of a second and drops
 * them only when it is read as a date. All times are local, and no time zone enters the
 * conversions.
 */
#include "platform/services/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace snowy {
namespace {

TEST(LocalDateTime, ConvertsToAndFromSecondsAcrossCalendarBoundaries) {
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"1970-01-01 00:00:00", 0},
      {"1969-12-31 23:59:59", -1},
      {"2000-02-29 12:34:56", 951827696},  // leap day of a 400-year century
      {"2000-03-01 00:00:00", 951868800},
      {"1900-03-01 00:00:00", -2203891200},  // 1900 has no 29 February
      {"2021-06-01 09:00:00", 1622538000},
      {"2024-12-31 23:59:59", 1735689599},
      {"2100-02-28 23:59:59", 4107542399},
      {"2100-03-01 00:00:00", 4107542400},  // the next second: 2100 is not a leap year
      {"1600-02-29 00:00:00", -11670998400},
      {"0001-01-01 00:00:00", -62135596800},
      {"9999-12-31 23:59:59", 253402300799},
  };
  // Each row is checked in both directions and through the text, so a mistake in one conversion
  // cannot be hidden by the opposite mistake in the other.
  for (const auto& c : cases) {
    std::optional<LocalDateTime> t = LocalDateTime::parse(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->to_seconds(), c.seconds) << c.text;
    EXPECT_EQ(LocalDateTime::from_seconds(c.seconds), *t) << c.text;
    EXPECT_EQ(t->format(), c.text);
  }
}

// Carrying works in both directions: day 30 of February 2024 is one past the 29th and becomes 1
// March, day 0 is the last day of the month before, and month 0 is December of the year before.
TEST(LocalDateTime, OutOfRangeFieldsCarryOver) {
  const struct {
    LocalDateTime given;
    const char* same_as;
  } cases[] = {
      {{2024, 2, 30, 0, 0, 0}, "2024-03-01 00:00:00"},
      {{2023, 13, 1, 0, 0, 0}, "2024-01-01 00:00:00"},
      {{2024, 0, 15, 0, 0, 0}, "2023-12-15 00:00:00"},
      {{2024, 3, 0, 0, 0, 0}, "2024-02-29 00:00:00"},
      {{2024, 12, 31, 23, 59, 60}, "2025-01-01 00:00:00"},
      {{2021, 6, 1, 9, -1, 0}, "2021-06-01 08:59:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.given.to_seconds(), LocalDateTime::parse(c.same_as)->to_seconds()) << c.same_as;
}

TEST(LocalDateTime, ParseAcceptsOnlyTheExactShapeAndRealDates) {
  // Field widths, separators and the total length are fixed, so a missing zero, a sign or a space
  // at either end is refused, as is second 60.
  for (const char* bad :
       {"2023-02-29 00:00:00", "2024-02-30 00:00:00", "2024-13-01 00:00:00", "2024-00-10 00:00:00",
        "2024-04-31 12:00:00", "2024-01-01 24:00:00", "2024-01-01 23:60:00", "2024-01-01 23:59:60",
        "2024-1-01 00:00:00", "2024-01-01T00:00:00", "2024-01-01 00:00:00 ", " 2024-01-01 00:00:00",
        "2024-01-01", "", "2024-01-01 00:00:0x", "+024-01-01 00:00:00"})
    EXPECT_FALSE(LocalDateTime::parse(bad)) << '"' << bad << '"';
  EXPECT_TRUE(LocalDateTime::parse("2024-02-29 23:59:59"));
}

TEST(SettableClock, SixtyFramesASecondForHoursAddUpExactly) {
  SettableClock clock(*LocalDateTime::parse("2021-05-29 08:59:59"));
  const double start = clock.now_local_seconds();
  constexpr int frames = 60 * 60 * 60 * 3;  // three hours at 60 fps
  // Adding each frame straight to a double of about 1.6e9 would drift: its steps there are 2^-22
  // s, 1/60 s is 69905.07 of them, and losing the 0.07 each time over 648000 frames adds up to
  // about 0.01 s. The date would then still read 11:59:58.
  for (int i = 0; i < frames; ++i) clock.advance(1.0 / 60.0);
  EXPECT_NEAR(clock.now_local_seconds() - start, 3.0 * 3600.0, 1e-6);
  EXPECT_EQ(clock.now_local().format(), "2021-05-29 11:59:59");
  clock.advance(1.0 / 60.0);
  // 1/60 + 0.99 is about 1.007 s, just enough to pass the full second.
  clock.advance(0.99);
  EXPECT_EQ(clock.now_local().format(), "2021-05-29 12:00:00");
}

TEST(SettableClock, SetAndAdvanceMoveTheLocalDateTime) {
  SettableClock clock;
  EXPECT_EQ(clock.now_local().format(), "1970-01-01 00:00:00");
  clock.set(*LocalDateTime::parse("2021-06-01 08:59:59"));
  EXPECT_EQ(clock.now_local_seconds(), 1622537999.0);
  clock.advance(0.5);
  EXPECT_EQ(clock.now_local().format(), "2021-06-01 08:59:59") << "the second is truncated";
  clock.advance(0.5);
  EXPECT_EQ(clock.now_local().format(), "2021-06-01 09:00:00");
  // From 09:00:00, a day and a quarter second back is 08:59:59.75 on the day before, which reads
  // as 08:59:59.
  clock.advance(-86400.25);
  EXPECT_EQ(clock.now_local().format(), "2021-05-31 08:59:59");
  // Fractions round down, not towards zero, or half a second before 1970 would read as 1970-01-01
  // 00:00:00.
  clock.set_seconds(-0.5);
  EXPECT_EQ(clock.now_local().format(), "1969-12-31 23:59:59");
}

TEST(SystemClock, IsTheMachinesLocalTime) {
  SystemClock clock;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  LocalDateTime expected{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
  // The two readings are taken one after the other and may fall in different seconds, hence the
  // tolerance.
  EXPECT_NEAR(clock.now_local_seconds(), static_cast<double>(expected.to_seconds()), 2.0);
}

}  // namespace
}  // namespace snowy
