// The web build's floating-point <charconv> (web/compat): the shortest text that reads back as
// the same value, in the same form as the standard library's, and the general format's parse.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Checks std::to_chars and std::from_chars on floating-point values against literal texts, values
// and error codes. The writing tests get their text from this helper, a template so that float and
// double arguments each reach their own overload; its check on the error code records a failure
// without ending the test. One test feeds that text back through from_chars, and the last parses
// literals, including malformed ones.
template <class T>
std::string text_of(T value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  EXPECT_EQ(ec, std::errc{});
  // to_chars adds no terminating NUL, so the string is cut at the returned end.
  return std::string(buf, end);
}

TEST(CharconvCompat, WritesTheShortestFormOfTheStandardLibrary) {
  struct Case {
    double value;
    const char* text;
  };
  // What libstdc++'s to_chars writes for these (the desktop build's).
  const Case doubles[] = {{0, "0"},
                          {-0.0, "-0"},
                          {1, "1"},
                          {0.1, "0.1"},
                          {-2.5, "-2.5"},
                          {100, "100"},
                          {1e5, "1e+05"},
                          {123456, "123456"},
                          {1.5e-7, "1.5e-07"},
                          {0.0001, "1e-04"},
                          {0.001, "0.001"},
                          {1200000, "1200000"},
                          {1e22, "1e+22"},
                          {0.30000000000000004, "0.30000000000000004"},
                          {1.0 / 3, "0.3333333333333333"},
                          {5e-324, "5e-324"},
                          {1.7976931348623157e308, "1.7976931348623157e+308"}};
  // The shorter of fixed and scientific wins, and a tie goes to fixed: 1e5 gives "1e+05" (5
  // characters against 6), while 0.001 stays fixed at 5 against 5.
  for (const Case& c : doubles) EXPECT_EQ(text_of(c.value), c.text) << c.text;
  // Widened to double, 0.1f would need many more digits to read back.
  EXPECT_EQ(text_of(0.1f), "0.1");
  EXPECT_EQ(text_of(1.0f / 3), "0.33333334");
  EXPECT_EQ(text_of(16777216.0f), "16777216");
  EXPECT_EQ(text_of(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(text_of(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(text_of(std::nan("")), "nan");
}

TEST(CharconvCompat, RoundTripsAndReportsAShortBuffer) {
  for (double v : {3.14159, 2.718281828459045, 6.02214076e23, 1e-300, 123.456}) {
    std::string t = text_of(v);
    double back = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), back);
    EXPECT_EQ(ec, std::errc{});
    EXPECT_EQ(end, t.data() + t.size());
    // Exact equality is meant: a single lost digit or rounding step must fail.
    EXPECT_EQ(back, v) << t;
  }
  char small[3];
  // "123.5" needs five characters and the buffer holds three.
  auto r = std::to_chars(small, small + sizeof small, 123.5);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
}

TEST(CharconvCompat, ParsesTheGeneralFormatOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
    // Characters consumed: "-2e3x" stops before the x, after 4.
    size_t used;
  };
  const Case cases[] = {{"1.5", true, 1.5, 3}, {"-2e3x", true, -2000, 4}, {"  1", false, 0, 0},
                        {"+1", false, 0, 0},   {"0x10", false, 0, 0},     {"abc", false, 0, 0},
                        {"", false, 0, 0},     {".5", true, 0.5, 2},      {"7,5", true, 7, 1}};
  for (const Case& c : cases) {
    // No case parses to -99, so a write on failure shows.
    double v = -99;
    std::string t = c.text;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    EXPECT_EQ(ec == std::errc{}, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(static_cast<size_t>(end - t.data()), c.used) << c.text;
    } else {
      EXPECT_EQ(v, -99) << c.text;  // untouched
    }
  }
  double v = 0;
  // Well formed but beyond double's largest value, about 1.8e308.
  std::string huge = "1e999";
  EXPECT_EQ(std::from_chars(huge.data(), huge.data() + huge.size(), v).ec,
            std::errc::result_out_of_range);
  float f = 0;
  std::string tenth = "0.1";
  EXPECT_EQ(std::from_chars(tenth.data(), tenth.data() + tenth.size(), f).ec, std::errc{});
  EXPECT_EQ(f, 0.1f);
}

}  // namespace
