/*
 * Checks the envelope generator's output level, step by step, against sequences pieced together
 * from falling ramps, rising ramps and levels held low or high. The shape tests restart an
 * envelope with a shape number and record its level over two or three ramps, once with 16 steps to
 * a ramp and once with 32. Other checks run two envelopes side by side, one stepped singly and one
 * advanced in a single call, and demand that both end up alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ay/envelope.h"

namespace {

std::vector<int> ramp(bool rising, int steps = 16) {
  std::vector<int> levels;
  // A falling ramp mirrors the index: with 16 steps, step 0 gives 15 and step 15 gives 0.
  for (int step = 0; step < steps; ++step) levels.push_back(rising ? step : steps - 1 - step);
  return levels;
}

// The parentheses pick the constructor that takes a count and a value; braces would ask for a list
// of two elements.
std::vector<int> held(int level, int steps = 16) { return std::vector<int>(static_cast<std::size_t>(steps), level); }

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The level is read before each step, so the first entry is the level right after the restart, and
// the effect of the last step is not recorded. Shape 0 over 48 steps gives 15 down to 0, then 32
// zeros.
std::vector<int> levels_after_restart(std::uint8_t shape, std::size_t steps,
                                     int steps_per_ramp = ay::Envelope::kAyStepsPerRamp) {
  ay::Envelope envelope(steps_per_ramp);
  envelope.restart(shape);
  std::vector<int> levels;
  for (std::size_t i = 0; i < steps; ++i, envelope.step()) levels.push_back(envelope.level());
  return levels;
}

TEST(Envelope, AllSixteenShapesGiveTheEightForms) {
  const auto fall = ramp(false), rise = ramp(true);
  const auto fall_then_low = joined({fall, held(0), held(0)});
  const auto rise_then_low = joined({rise, held(0), held(0)});
  // Indexed by shape number. The third ramp shows that a hold lasts and that a triangle turns back
  // again.
  const std::vector<int> expected[16] = {
      fall_then_low, fall_then_low, fall_then_low, fall_then_low,  // 0-3
      rise_then_low, rise_then_low, rise_then_low, rise_then_low,  // 4-7
      joined({fall, fall, fall}),                                  // 8: saw down
      fall_then_low,                                               // 9
      joined({fall, rise, fall}),                                  // 10: triangle from the top
      joined({fall, held(15), held(15)}),                          // 11
      joined({rise, rise, rise}),                                  // 12: saw up
      joined({rise, held(15), held(15)}),                          // 13
      joined({rise, fall, rise}),                                  // 14: triangle from the bottom
      rise_then_low,                                               // 15
  };
  for (std::uint8_t shape = 0; shape < 16; ++shape) {
    // The braces widen the shape to int, since a std::uint8_t would be printed as a character.
    EXPECT_EQ(levels_after_restart(shape, 48), expected[shape]) << "shape " << int{shape};
  }
}

// The YM2149's ramps have 32 steps, 31..0 or 0..31; a hold at the top is 31.
TEST(Envelope, YmShapesRampThroughThirtyTwoSteps) {
  constexpr int n = ay::Envelope::kYmStepsPerRamp;
  const auto fall = ramp(false, n), rise = ramp(true, n), low = held(0, n), high = held(31, n);
  const std::vector<int> expected[16] = {
      joined({fall, low}), joined({fall, low}), joined({fall, low}), joined({fall, low}),  // 0-3
      joined({rise, low}), joined({rise, low}), joined({rise, low}), joined({rise, low}),  // 4-7
      joined({fall, fall}),                                                               // 8
      joined({fall, low}),                                                                // 9
      joined({fall, rise}),                                                               // 10
      joined({fall, high}),                                                               // 11
      joined({rise, rise}),                                                               // 12
      joined({rise, high}),                                                               // 13
      joined({rise, fall}),                                                               // 14
      joined({rise, low}),                                                                // 15
  };
  for (std::uint8_t shape = 0; shape < 16; ++shape) {
    EXPECT_EQ(levels_after_restart(shape, 2 * n, n), expected[shape]) << "shape " << int{shape};
  }
  // Step counts on both sides of the ramp ends at 32 and 64. Shape 10 repeats every 64 steps, so
  // 1001 steps leave it 41 into a period, 9 past the turn, at level 9.
  for (const std::uint64_t steps : {31u, 32u, 33u, 64u, 65u, 1001u}) {
    ay::Envelope stepped(n), advanced(n);
    stepped.restart(10);
    advanced.restart(10);
    for (std::uint64_t i = 0; i < steps; ++i) stepped.step();
    advanced.advance(steps);
    EXPECT_EQ(advanced.level(), stepped.level()) << steps << " steps";
  }
}

TEST(Envelope, AdvanceEqualsThatManySteps) {
  // One or more shapes for each kind of ending: held low (0), held high (11, 13), a repeated saw
  // (8) and a triangle (10, 14).
  for (const int shape_number : {0, 8, 10, 11, 13, 14}) {
    const auto shape = static_cast<std::uint8_t>(shape_number);
    for (std::uint64_t steps : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u, 1001u}) {
      ay::Envelope stepped, advanced;
      stepped.restart(shape);
      advanced.restart(shape);
      for (std::uint64_t i = 0; i < steps; ++i) stepped.step();
      advanced.advance(steps);
      EXPECT_EQ(advanced.level(), stepped.level()) << "shape " << int{shape} << ", " << steps << " steps";
      // Equal levels can hide different states: a ramp passing through 0 reads the same as a hold
      // at 0.
      EXPECT_EQ(advanced.holding(), stepped.holding()) << "shape " << int{shape} << ", " << steps << " steps";
    }
  }
}

TEST(Envelope, SilentAndStillUntilTheFirstRestart) {
  ay::Envelope envelope;
  envelope.advance(100);
  EXPECT_EQ(envelope.level(), 0);
  EXPECT_TRUE(envelope.holding());
}

}  // namespace
