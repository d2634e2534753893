/*
 * Feeds hand-made histograms, each mapping an interval in samples to how often it was seen, to the
 * frame period estimator and checks the period it leaves in the conversion state. The cases pin
 * down the thresholds for splitting, cutting and counting multiples, then the results for input
 * with no usable base or with wrapped intervals.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "estimate/estimator.h"

namespace {

// Starts from a fresh state on each call, so no period carries over between cases.
double estimate(const IntervalHistogram& histogram) {
  ConversionState state;
  estimate_frame_period(state, histogram);
  return state.frame_period;
}

TEST(EstimateFramePeriod, KnownHistograms) {
  struct Case {
    const char* what;
    IntervalHistogram histogram;
    double period;
  };
  // Expected periods are means weighted by count, after dividing an interval by the frames it
  // spans: 151 over base 100 counts as two frames of 75.5, giving 87.75, while 150 stays whole and
  // gives 125.
  const Case cases[] = {
      {"50 Hz", {{882, 100}}, 882.0},
      {"60 Hz", {{735, 100}}, 735.0},
      {"a single interval", {{882, 1}}, 882.0},
      {"above the limit: split in two", {{1764, 100}}, 882.0},
      {"at the limit: kept", {{1102, 100}}, 1102.0},
      {"just above the limit", {{1103, 100}}, 551.5},
      {"a double frame counts as the base", {{882, 90}, {1764, 10}}, 882.0},
      {"1.2 bases is not a multiple", {{735, 50}, {882, 50}}, (735.0 * 50 + 882.0 * 50) / 100},
      {"exactly 1.5 bases is not a multiple", {{100, 100}, {150, 100}}, 125.0},
      {"1.51 bases counts as two frames", {{100, 100}, {151, 100}}, (100.0 * 100 + 75.5 * 100) / 200},
      {"100 Hz", {{441, 200}, {882, 100}}, 441.0},
      {"rare intervals are cut and never a base", {{441, 3}, {882, 1000}}, 882.0},
      {"a count at lo is cut", {{882, 200}, {1000, 1}}, 882.0},
      // total 100: hi is 1, so 441 seen once is kept but is no base.
      {"a count at hi is no base", {{441, 1}, {882, 99}}, (441.0 + 882.0 * 99) / 100},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(estimate(c.histogram), c.period) << c.what;
}

TEST(EstimateFramePeriod, NotANumberWhenNothingIsCommon) {
  IntervalHistogram seen_once;
  for (std::int32_t interval = 1000; interval < 1300; ++interval) seen_once[interval] = 1;
  // NaN compares unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(estimate(seen_once)));
  EXPECT_TRUE(std::isnan(estimate({})));
}

TEST(EstimateFramePeriod, WrappedIntervalsStayDefined) {
  // Intervals that wrapped past 2^31 read as negative, or as 0; the estimate is
  // then whatever the floating-point arithmetic gives, never a crash.
  EXPECT_DOUBLE_EQ(estimate({{-882, 100}}), -882.0);
  EXPECT_DOUBLE_EQ(estimate({{0, 100}, {882, 100}}), 0.0);  // 882 / round(882 / 0) = 0
}

}  // namespace
