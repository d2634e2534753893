/*
 * Drives an emulated SN76489 by writing register bytes to it and checks the sound it renders, or
 * its shift register, against figures worked out from the clock. The tests build fresh chips with
 * sn_chip, program them through set_tone or write_bytes, and take the left side from render_sn.
 * Rendering advances the chip, so a first render whose result is dropped serves as settling time
 * before the one that is measured. The register test alone needs no chip: it feeds bytes to
 * write_byte directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sn76489/chip.h"
#include "sound_measures.h"

namespace {

using sn76489::Chip;
using sn76489::ChipSettings;
using sn76489::Variant;

constexpr std::uint32_t kNtsc = 3579545;
constexpr Variant kSega{};
constexpr Variant kTi{.noise_taps = 0x0003, .shift_register_width = 15, .zero_period_is_1024 = true};

Chip sn_chip(const Variant& variant = kSega) { return Chip(ChipSettings{kNtsc, 44100, variant}); }

// Takes ints because expressions such as 0x80 | voice << 5 have type int, and a braced list of
// bytes would reject them as narrowing when they aren't constant.
void write_bytes(Chip& chip, std::initializer_list<int> bytes) {
  for (int byte : bytes) chip.write(static_cast<std::uint8_t>(byte));
}

// Sends a tone latch with the low 4 bits, a data byte with the high 6, then a volume latch. Voice
// 1 at N 254 (0xFE) and attenuation 0 gives 0xAE, 0x0F, 0xB0. N must stay below 1024 and
// attenuation below 16, or bits spill into the neighbouring fields.
void set_tone(Chip& chip, int voice, int n, int attenuation) {
  write_bytes(chip, {0x80 | voice << 5 | (n & 0x0F), n >> 4, 0x90 | voice << 5 | attenuation});
}

// The left side of the next `samples` samples, the voices at gain 1, mono.
std::vector<float> render_sn(Chip& chip, std::size_t samples) {
  std::vector<float> stereo(2 * samples, 0.0f);
  chip.render_add(stereo, 1.0f, sn76489::Fold::mono);
  std::vector<float> left(samples);
  for (std::size_t i = 0; i < samples; ++i) left[i] = stereo[2 * i];
  return left;
}

// The mean is taken out first, so a constant offset counts as silence. An empty input divides by
// zero.
double rms(const std::vector<float>& x) {
  double mean = 0, square = 0;
  for (float v : x) mean += static_cast<double>(v);
  mean /= static_cast<double>(x.size());
  for (float v : x) square += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
  return std::sqrt(square / static_cast<double>(x.size()));
}

// The shift register's states, one per shift, from the present one on.
std::vector<std::uint32_t> shift_states(Chip& chip, std::size_t count) {
  std::vector<std::uint32_t> states{chip.shift_register()};
  while (states.size() < count) {
    render_sn(chip, 1);
    // One sample at a time is fine enough: at NF 0 a shift comes about every 6.3 samples (44100 /
    // 6991). A register that never moves would keep this loop running forever.
    if (chip.shift_register() != states.back()) states.push_back(chip.shift_register());
  }
  return states;
}

TEST(Sn76489Registers, LatchAndDataBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    sn76489::Registers expected;
  } const cases[] = {
      {"a data byte before any latch is ignored", {0x3F}, {}},
      {"tone 0: the low 4 bits, then the high 6", {0x8E, 0x0F}, {.tone = {0xFE, 0, 0}}},
      {"a data byte after a tone latch replaces the high bits", {0xA5, 0x3F, 0x01}, {.tone = {0, 0x15, 0}}},
      {"volume 2 by latch", {0xD7}, {.attenuation = {15, 15, 7, 15}}},
      {"volume 3 by a data byte", {0xF0, 0x09}, {.attenuation = {15, 15, 15, 9}}},
      {"noise control keeps 3 bits", {0xEF}, {.noise_control = 7}},
      {"noise control by a data byte", {0xE0, 0x0D}, {.noise_control = 5}},
  };
  for (const Case& c : cases) {
    sn76489::Registers registers;
    sn76489::Latch latch;
    // In the third case 0xA5 latches tone 1 with low bits 5, 0x3F makes it 0x3F5, and 0x01 then
    // replaces the high bits to leave 0x015.
    for (std::uint8_t byte : c.bytes) sn76489::write_byte(registers, latch, byte);
    EXPECT_EQ(registers, c.expected) << c.what;
  }
}

TEST(Sn76489Chip, ToneFrequencyIsClockOver32N) {
  struct Case {
    int n;
    Variant variant;
    double hz;
  } const cases[] = {
      {254, kSega, kNtsc / (32.0 * 254)},  // 440.4 Hz
      {100, kSega, kNtsc / (32.0 * 100)},
      {1000, kSega, kNtsc / (32.0 * 1000)},
      {0, kTi, kNtsc / (32.0 * 1024)},     // 109.2 Hz
  };
  for (const Case& c : cases) {
    Chip chip = sn_chip(c.variant);
    set_tone(chip, 1, c.n, 0);
    render_sn(chip, 4410);
    // The tolerance is relative: 0.1%, or about 0.44 Hz at 440 Hz.
    EXPECT_NEAR(measured_frequency(render_sn(chip, 44100)) / c.hz, 1.0, 1e-3) << "N " << c.n;
  }
}

TEST(Sn76489Chip, SegasZeroPeriodHoldsItsOutput) {
  Chip chip = sn_chip();
  set_tone(chip, 0, 0, 0);
  render_sn(chip, 44100);  // the DC filter settles
  EXPECT_LT(rms(render_sn(chip, 4410)), 1e-4);
}

TEST(Sn76489Chip, AttenuationTwoDecibelsAStep) {
  std::vector<double> levels;
  for (int attenuation = 0; attenuation < 16; ++attenuation) {
    Chip chip = sn_chip();
    set_tone(chip, 2, 127, attenuation);  // 880.8 Hz
    render_sn(chip, 4410);
    levels.push_back(rms(render_sn(chip, 8820)));
  }
  // Stops at 14 because 15 is off, not -30 dB. The ratio 10^(-a/10) is 2a dB as an amplitude: step
  // 5 is -10 dB, or 0.316.
  for (std::size_t a = 1; a < 15; ++a) {
    EXPECT_NEAR(levels[a] / levels[0], std::pow(10.0, -static_cast<double>(a) / 10.0), 1e-3) << "attenuation " << a;
  }
  EXPECT_LT(levels[15], 1e-6);
}

TEST(Sn76489Chip, PeriodicNoiseIsAPulseAtTheShiftRateOverTheWidth) {
  struct Case {
    const char* what;
    Variant variant;
    int control;
    int n2;
    double hz;
  } const cases[] = {
      {"NF 0, 16 bits", kSega, 0, 0, kNtsc / 512.0 / 16},   // 436.9 Hz
      {"NF 1, 16 bits", kSega, 1, 0, kNtsc / 1024.0 / 16},
      {"NF 2, 15 bits", kTi, 2, 0, kNtsc / 2048.0 / 15},
      {"NF 3, tone 2's rate", kSega, 3, 100, kNtsc / (32.0 * 100) / 16},  // 69.9 Hz
  };
  for (const Case& c : cases) {
    Chip chip = sn_chip(c.variant);
    // Tone 2 is muted, yet its N still sets the shift rate in the NF 3 case.
    set_tone(chip, 2, c.n2, 15);
    write_bytes(chip, {0xE0 | c.control, 0xF0});
    render_sn(chip, 4410);
    const std::vector<float> x = render_sn(chip, 44100);
    // A pulse is a rise through half the peak: the high shift stands far above the low ones.
    const float peak = *std::max_element(x.begin(), x.end());
    int pulses = 0;
    for (std::size_t i = 1; i < x.size(); ++i) pulses += x[i - 1] < peak / 2 && x[i] >= peak / 2;
    // The render lasts one second, so the count is the frequency; the margin allows for a period
    // cut off at either end.
    EXPECT_NEAR(pulses, c.hz, 1.5) << c.what;
  }
}

TEST(Sn76489Chip, PeriodicNoiseRepeatsAfterTheWidthAndWhiteNoiseDoesNot) {
  for (const Variant& variant : {kSega, kTi}) {
    const auto width = static_cast<std::size_t>(variant.shift_register_width);
    for (int white : {0, 1}) {
      Chip chip = sn_chip(variant);
      write_bytes(chip, {0xE0 | white << 2, 0xF0});
      const std::vector<std::uint32_t> states = shift_states(chip, 3 * width + 1);
      for (std::size_t shifts = 1; shifts <= width + 1; ++shifts) {
        const bool back = states[shifts] == states[0];
        // Periodic noise must be back at exactly the width, neither sooner nor one shift later;
        // white noise must not be back at all.
        EXPECT_EQ(back, !white && shifts == width) << "width " << width << (white ? " white" : " periodic")
                                                   << ", " << shifts << " shifts";
      }
    }
  }
}

TEST(Sn76489Chip, ANoiseControlWriteRestartsThePattern) {
  Chip chip = sn_chip();
  write_bytes(chip, {0xE4, 0xF0});
  const std::vector<std::uint32_t> fresh = shift_states(chip, 40);
  render_sn(chip, 1234);
  // Without this the restart below could pass on a pattern that happened to stand at its start.
  ASSERT_NE(chip.shift_register(), fresh[0]);
  // The same value as before: the write itself restarts the register, not a change of control.
  write_bytes(chip, {0xE4});
  EXPECT_EQ(chip.shift_register(), 0x8000u);
  EXPECT_EQ(shift_states(chip, 40), fresh);
}

TEST(Sn76489Chip, GameGearStereo) {
  struct Case {
    const char* what;
    // The high four bits are the left side and the low four the right; tone 0 has bits 4 and 0.
    std::uint8_t mask;
    Variant variant;
    double left, right, mono;  // of tone 0 at attenuation 0
  } const cases[] = {
      {"both sides", 0xFF, kSega, 1.0, 1.0, 1.0},
      {"right only: one step quieter in mono", 0x0F, kSega, 0.0, 1.0, 0.794328235},
      {"left only", 0x10, kSega, 1.0, 0.0, 0.794328235},
      {"neither", 0x00, kSega, 0.0, 0.0, 0.0},
      {"stereo off: both", 0x00, {.game_gear_stereo_off = true}, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    Chip stereo = sn_chip(c.variant), mono = sn_chip(c.variant), reference = sn_chip();
    for (Chip* chip : {&stereo, &mono, &reference}) set_tone(*chip, 0, 254, 0);
    stereo.write_stereo(c.mask);
    mono.write_stereo(c.mask);
    std::vector<float> sides(2 * 8820, 0.0f);
    stereo.render_add(sides, 1.0f, sn76489::Fold::stereo);
    std::vector<float> left(8820), right(8820);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = sides[2 * i], right[i] = sides[2 * i + 1];
    // No settling render is needed: each chip starts fresh, so the start-up is alike in both
    // halves of the ratio. A one-sided tone in mono gives 10^(-2/20) = 0.794.
    const double full = rms(render_sn(reference, 8820));
    EXPECT_NEAR(rms(left) / full, c.left, 1e-4) << c.what;
    EXPECT_NEAR(rms(right) / full, c.right, 1e-4) << c.what;
    EXPECT_NEAR(rms(render_sn(mono, 8820)) / full, c.mono, 1e-4) << c.what;
  }
}

}  // namespace
