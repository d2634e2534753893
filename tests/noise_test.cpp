/*
 * Checks the noise shift register one step at a time over a whole period, then uses those single
 * steps as the yardstick for the jump that advance makes.
 */
#include <gtest/gtest.h>

#include "ay/noise.h"

namespace {

TEST(NoiseRegister, RepeatsAfterTwoToTheSeventeenthMinusOneShifts) {
  ay::NoiseRegister noise;
  const std::uint32_t start = noise.state();
  std::uint32_t ones = 0;
  for (std::uint32_t shift = 1; shift < ay::NoiseRegister::kPeriod; ++shift) {
    noise.shift();
    ones += noise.output();
    ASSERT_NE(noise.state(), start) << "back at the start after only " << shift << " shifts";
  }
  noise.shift();
  EXPECT_EQ(noise.state(), start);
  EXPECT_EQ(ones + noise.output(), 1u << 16);  // a maximal sequence: 2^16 ones in a period
}

TEST(NoiseRegister, AdvanceEqualsThatManyShifts) {
  for (std::uint64_t shifts : {0ull, 1ull, 2ull, 3ull, 17ull, 1000ull, 131070ull, 131071ull, 131072ull, 5000000007ull}) {
    ay::NoiseRegister stepped, advanced;
    // Whole periods change nothing, so stepping the remainder is enough: 5000000007 shifts, a
    // count beyond 32 bits, come to 34570 steps.
    for (std::uint64_t i = 0; i < shifts % ay::NoiseRegister::kPeriod; ++i) stepped.shift();
    advanced.advance(shifts);
    EXPECT_EQ(advanced.state(), stepped.state()) << shifts << " shifts";
  }
}

}  // namespace
