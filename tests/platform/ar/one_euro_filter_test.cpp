// The corner smoothing: steady while the value rests, close behind it while it moves.
#include "platform/ar/one_euro_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace snowy::ar {
namespace {

TEST(OneEuroFilter, HoldsARestingValueSteadyAndFollowsAMovingOneClosely) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 0.5);  // half a pixel of jitter
  OneEuroFilter filter(1.0, 0.05, 1.0);            // as the detecting provider smooths corners
  double raw_spread = 0, out_spread = 0;
  for (int i = 0; i < 150; ++i) {  // at rest, 30 frames a second
    const double raw = 100 + noise(rng), out = filter.filter(raw, i / 30.0);
    if (i > 30) raw_spread += (raw - 100) * (raw - 100), out_spread += (out - 100) * (out - 100);
  }
  EXPECT_LT(out_spread, raw_spread / 4);  // half the jitter, or less
  double worst_lag = 0;
  for (int i = 0; i < 60; ++i) {  // then moving at 300 pixels a second
    const double t = 4 + i / 30.0, truth = 100 + 300 * (t - 4);
    const double out = filter.filter(truth + noise(rng), t);
    if (i > 10) worst_lag = std::max(worst_lag, truth - out);
  }
  EXPECT_LT(worst_lag, 4.0);  // under half a frame's movement
}

TEST(OneEuroFilter, StartsAfreshOnTheFirstValueAndWhenTimeDoesNotAdvance) {
  OneEuroFilter filter;
  EXPECT_EQ(filter.filter(5, 1.0), 5);
  EXPECT_NE(filter.filter(9, 1.1), 9);
  EXPECT_EQ(filter.filter(7, 1.1), 7);  // same time again: passes through
  filter.reset();
  EXPECT_EQ(filter.filter(-3, 0.5), -3);
}

}  // namespace
}  // namespace snowy::ar
