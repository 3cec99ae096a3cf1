/*
 * Fixes the behaviour of Random: equal seeds replay equal draws, range(lo, hi) includes lo but not
 * hi, and hex_digits() gives exactly the length asked for. Some expected values are written out,
 * so a change to the generator or to the way draws are mapped fails here.
 */
#include "platform/services/random.h"

#include <gtest/gtest.h>

#include <set>

namespace snowy {
namespace {

TEST(Random, TheSameSeedGivesTheSameSequenceAndReseedRestartsIt) {
  Random a(2021), b(2021), other(2022);
  std::vector<int> first, again, different;
  for (int i = 0; i < 50; ++i) {
    first.push_back(a.range(0, 999));
    again.push_back(b.range(0, 999));
    different.push_back(other.range(0, 999));
  }
  EXPECT_EQ(first, again);
  EXPECT_NE(first, different);
  // 50 draws have been made from this generator, so the replay matches only if reseeding drops all
  // of that state.
  a.reseed(2021);
  std::vector<int> replay;
  for (int i = 0; i < 50; ++i) replay.push_back(a.range(0, 999));
  EXPECT_EQ(replay, first);
}

// Recorded scenarios depend on these exact draws: a change of algorithm must show up here.
TEST(Random, DrawsArePinnedForAGivenSeed) {
  Random r(42);
  std::vector<int> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(r.range(0, 999));
  EXPECT_EQ(draws, (std::vector<int>{741, 248, 202, 645, 752}));
  // A new generator, so the digits do not depend on the five draws above.
  EXPECT_EQ(Random(42).hex_digits(32), "6d2e5ee6d7fd151c8a20529b9bf8793a");
}

TEST(Random, RangeStaysInsideItsBoundsAndReachesBothEnds) {
  Random r(7);
  const struct { int lo, hi; } cases[] = {{0, 2}, {-3, 3}, {5, 6}, {0, 62}, {INT_MIN, INT_MAX}};
  for (const auto& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      int v = r.range(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LT(v, c.hi);
      seen.insert(v);
    }
    // Widened before subtracting, as INT_MAX - INT_MIN is 4,294,967,295 and overflows an int. In
    // the small ranges 2000 draws should reach every value: with 62 of them, each comes up about
    // 32 times.
    if (c.hi - static_cast<int64_t>(c.lo) <= 62) {
      EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.hi - c.lo)) << c.lo << ".." << c.hi;
    }
  }
  EXPECT_EQ(r.range(4, 4), 4) << "an empty range gives its low end";
  // A reversed range counts as empty too.
  EXPECT_EQ(r.range(4, -1), 4);
}

TEST(Random, HexDigitsAreLowerCaseAndOfTheAskedLength) {
  Random r(1);
  std::string id = r.hex_digits(32);
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(r.hex_digits(32), id);
  EXPECT_EQ(r.hex_digits(0), "");
  // An odd length must not be rounded to whole bytes of two digits.
  EXPECT_EQ(r.hex_digits(33).size(), 33u);
}

}  // namespace
}  // namespace snowy
