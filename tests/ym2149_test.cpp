#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "ay/chip.h"
#include "ay/levels.h"
#include "sound_measures.h"

// The YM2149 against the AY-3-8910: the same generators, a 32-step envelope
// whose ramp lasts as long, fixed levels on the 5-bit curve, and pin 26.
namespace {

ay::Chip chip_of(ay::ChipKind kind, bool pin26_low = false) {
  return ay::Chip(ay::ChipSettings{static_cast<std::uint32_t>(kTestClock), static_cast<std::uint32_t>(kTestRate), kind,
                                   pin26_low});
}

ay::Chip ym_chip(bool pin26_low = false) { return chip_of(ay::ChipKind::ym2149, pin26_low); }

std::vector<float> after_settling(ay::Chip& chip, std::size_t samples) {
  render(chip, 22050);
  return render(chip, samples);
}

TEST(Ym2149, FixedLevelsAreTheOddCodesOfTheFiveBitCurve) {
  // The YM2149's normalised output for codes 2v + 1, v = 0..15; code 1 is silent as code 0.
  constexpr double kExpected[16] = {0.0,            0.00772106507973, 0.0139620050355, 0.0200198367285,
                                    0.029694056611, 0.0403906309606,  0.0583352407111, 0.0777752346075,
                                    0.111085679408, 0.148485542077,   0.211551079576,  0.281101701381,
                                    0.400427252613, 0.53443198291,    0.75800717174,   1.0};
  std::vector<double> amplitude;
  for (int level = 0; level < 16; ++level) {
    ay::Chip chip = ym_chip();
    write_registers(chip, {{2, 111}, {7, 0x3D}, {9, level}});
    amplitude.push_back(amplitude_at(after_settling(chip, 11025), kTestClock / (16.0 * 111)));
  }
  for (int level = 0; level < 16; ++level) {
    const auto v = static_cast<std::size_t>(level);
    EXPECT_NEAR(amplitude[v] / amplitude[15], kExpected[v], 1e-4) << "level " << level;
  }
}

// A rising ramp, slow enough for each step to hold 18 cycles of a tone whose
// amplitude is the envelope: 32 steps through the YM table, in 256 EP clocks.
TEST(Ym2149, TheEnvelopeClimbsAllThirtyTwoCodesInOneAyRamp) {
  constexpr int kPeriod = 4000;
  constexpr double kStepSamples = 8.0 * kPeriod / kTestClock * kTestRate;  // 795.8
  ay::Chip chip = ym_chip();
  write_registers(chip, {{0, 111}, {7, 0x3E}, {8, 0x10}, {11, kPeriod & 0xFF}, {12, kPeriod >> 8}});
  render(chip, 22050);
  chip.write(13, 13);  // rise, then hold at the top
  const auto out = render(chip, static_cast<std::size_t>(34 * kStepSamples));
  const auto amplitude_of_step = [&](int step) {
    const double start = step * kStepSamples + ay::StepBuffer::kDelay;
    const auto first = out.begin() + static_cast<std::ptrdiff_t>(start + 0.15 * kStepSamples);
    return amplitude_at({first, first + static_cast<std::ptrdiff_t>(0.7 * kStepSamples)}, kTestClock / (16.0 * 111));
  };
  const double top = amplitude_of_step(31);
  for (int step = 2; step < 32; ++step) {
    EXPECT_NEAR(amplitude_of_step(step) / top, ay::kYmLevels[static_cast<std::size_t>(step)], 0.002) << "step " << step;
  }
  EXPECT_NEAR(amplitude_of_step(32) / top, 1.0, 0.002) << "held at the top after one ramp";
}

TEST(Ym2149, EnvelopeRampsLastAsLongAsOnTheAy) {
  struct Case {
    int shape;
    int period;
    int ramps_per_cycle;
  };
  const Case cases[] = {{8, 16, 1}, {12, 300, 1}, {10, 16, 2}, {14, 5, 2}};
  for (const ay::ChipKind kind : {ay::ChipKind::ay8910, ay::ChipKind::ym2149}) {
    for (const Case& c : cases) {
      ay::Chip chip = chip_of(kind);
      write_registers(chip, {{7, 0x3F}, {8, 0x10}, {11, c.period & 0xFF}, {12, c.period >> 8}, {13, c.shape}});
      const double expected = kTestClock / (256.0 * c.period * c.ramps_per_cycle);
      EXPECT_NEAR(measured_frequency(after_settling(chip, 88200), 0.05f), expected, expected * 0.001)
          << (kind == ay::ChipKind::ym2149 ? "YM" : "AY") << " shape " << c.shape << ", period " << c.period;
    }
  }
}

// Pin 26 low halves the YM2149's clock before everything; the AY has no such pin.
TEST(Ym2149, Pin26LowHalvesTheClock) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> writes;
    double cycles_at_full_clock;  // in clock cycles
    float hysteresis;
  };
  const Case cases[] = {
      {"tone", {{0, 111}, {7, 0x3E}, {8, 15}}, 16.0 * 111, 0.01f},
      {"envelope", {{7, 0x3F}, {8, 0x10}, {11, 16}, {13, 8}}, 256.0 * 16, 0.05f},
  };
  for (const Case& c : cases) {
    for (const auto& [kind, pin26_low, divisor] : {std::tuple{ay::ChipKind::ym2149, false, 1.0},
                                                   std::tuple{ay::ChipKind::ym2149, true, 2.0},
                                                   std::tuple{ay::ChipKind::ay8910, true, 1.0}}) {
      ay::Chip chip = chip_of(kind, pin26_low);
      write_registers(chip, c.writes);
      const double expected = kTestClock / divisor / c.cycles_at_full_clock;
      EXPECT_NEAR(measured_frequency(after_settling(chip, 88200), c.hysteresis), expected, expected * 0.001)
          << c.what << (kind == ay::ChipKind::ym2149 ? " on the YM" : " on the AY") << ", pin 26 "
          << (pin26_low ? "low" : "high");
    }
  }
  // The noise: the YM with pin 26 low at twice the clock is the YM at the clock, sample for sample.
  ay::Chip plain(ay::ChipSettings{static_cast<std::uint32_t>(kTestClock / 2), static_cast<std::uint32_t>(kTestRate),
                                  ay::ChipKind::ym2149, false});
  ay::Chip doubled(ay::ChipSettings{static_cast<std::uint32_t>(kTestClock), static_cast<std::uint32_t>(kTestRate),
                                    ay::ChipKind::ym2149, true});
  for (ay::Chip* chip : {&plain, &doubled}) write_registers(*chip, {{6, 3}, {7, 0x37}, {8, 15}});
  EXPECT_EQ(render(doubled, 8000), render(plain, 8000));
}

}  // namespace
