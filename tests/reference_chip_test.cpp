/*
 * Gives the same settings, register writes and sample counts to two chips and compares what they
 * render. Both keep their state from one round to the next, so later rounds test writes that
 * arrive while the generators are running. The outputs are joined over all rounds of a case and
 * judged at its end by the largest difference at one sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ay/chip.h"
#include "reference_chip.h"
#include "sound_measures.h"

// The event-stepped core against a plain per-clock model of the same
// generators: for each table row, a few rounds of register writes and
// rendering, the two outputs agree within the band-limited steps' rounding.
namespace {

using Writes = std::vector<std::pair<int, int>>;

// The writes are made in their listed order before the first sample of the round.
struct Round {
  Writes writes;
  std::size_t samples;
};

struct Case {
  const char* what;
  ay::ChipKind kind;
  bool pin26_low;
  std::vector<Round> rounds;
};

constexpr ay::ChipKind kAy = ay::ChipKind::ay8910, kYm = ay::ChipKind::ym2149;

const std::vector<Case>& cases() {
  // In register 7 a clear bit lets a generator through, bits 0 to 2 for the tones and 3 to 5 for
  // the noise: 0x38 is three tones, 0x37 noise on channel A alone, 0x3F a constant level. Bit 4 of
  // a level register (0x10) hands the channel to the envelope. A write to register 13 restarts the
  // envelope even with the same value, which is how the later rounds repeat a shape.
  static const std::vector<Case> table{
      {"three tones at fixed levels", kAy, false, {{{{0, 77}, {2, 200}, {4, 13}, {5, 1}, {7, 0x38}, {8, 15}, {9, 9}, {10, 4}}, 5000}}},
      {"tone and noise on each channel, the fastest noise", kAy, false,
       {{{{0, 30}, {2, 31}, {4, 5}, {6, 0}, {7, 0x00}, {8, 12}, {9, 13}, {10, 14}}, 5000}}},
      {"the slowest noise, alone", kAy, false, {{{{6, 31}, {7, 0x37}, {8, 15}}, 8000}}},
      {"a saw down on a tone", kAy, false, {{{{0, 50}, {7, 0x3E}, {8, 0x10}, {11, 3}, {13, 8}}, 6000}}},
      {"a triangle, envelope period 0, constant channels", kAy, false,
       {{{{7, 0x3F}, {8, 0x10}, {9, 0x10}, {10, 7}, {11, 0}, {12, 0}, {13, 14}}, 6000}}},
      {"a fall, then held high, and a restart", kAy, false,
       {{{{7, 0x3F}, {8, 0x10}, {11, 20}, {13, 11}}, 3000}, {{{13, 11}}, 3000}}},
      {"periods cut below the count, a channel silenced and back", kAy, false,
       {{{{0, 0xFF}, {1, 0x0F}, {2, 200}, {6, 20}, {7, 0x30}, {8, 15}, {9, 15}, {10, 0x10}, {11, 100}, {13, 10}}, 3000},
        {{{0, 3}, {1, 0}, {6, 1}, {8, 0}, {11, 2}}, 2000},
        {{{8, 14}, {10, 0}, {9, 0}}, 3000},
        {{{10, 0x10}, {9, 11}}, 3000}}},
      {"YM2149: a saw up, tones and noise", kYm, false,
       {{{{0, 60}, {2, 61}, {6, 9}, {7, 0x34}, {8, 0x10}, {9, 8}, {10, 0x10}, {11, 5}, {13, 12}}, 6000}}},
      {"YM2149: fixed levels, a rise held at the top", kYm, false,
       {{{{0, 100}, {7, 0x3E}, {8, 0}, {9, 1}, {10, 0x10}, {11, 7}, {13, 13}}, 3000}, {{{8, 15}, {13, 13}}, 3000}}},
      {"YM2149 with pin 26 low", kYm, true,
       {{{{0, 40}, {6, 2}, {7, 0x36}, {8, 0x10}, {11, 4}, {13, 10}}, 6000}}},
  };
  return table;
}

TEST(ReferenceChip, TheCoreRendersWhatAPerClockModelRenders) {
  for (const Case& c : cases()) {
    const ay::ChipSettings settings{static_cast<std::uint32_t>(kTestClock), static_cast<std::uint32_t>(kTestRate),
                                    c.kind, c.pin26_low};
    ay::Chip chip(settings);
    ReferenceChip reference(settings);
    std::vector<float> core_out, reference_out;
    for (const Round& round : c.rounds) {
      for (const auto& [reg, value] : round.writes) {
        chip.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
        reference.write(reg, value);
      }
      const auto from_core = render(chip, round.samples), from_reference = reference.render(round.samples);
      core_out.insert(core_out.end(), from_core.begin(), from_core.end());
      reference_out.insert(reference_out.end(), from_reference.begin(), from_reference.end());
    }
    // Stops the test here on a mismatch, because the loop below reads both vectors with one index.
    ASSERT_EQ(core_out.size(), reference_out.size());
    float worst = 0.0f, loudest = 0.0f;
    for (std::size_t i = 0; i < core_out.size(); ++i) {
      worst = std::max(worst, std::abs(core_out[i] - reference_out[i]));
      loudest = std::max(loudest, std::abs(reference_out[i]));
    }
    // Two silent outputs would agree as well, so the reference must have sounded.
    EXPECT_GT(loudest, 0.05f) << c.what;
    // Against a peak above 0.05 this allows a difference of less than one part in 5000.
    EXPECT_LT(worst, 1e-5f) << c.what;
  }
}

}  // namespace
