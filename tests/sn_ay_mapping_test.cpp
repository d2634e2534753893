#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sn_fidelity.h"
#include "sn_songs.h"
#include "sn_to_ay/mapping.h"

namespace {

using sn_to_ay::AyRegisters;
using sn_to_ay::Clocks;
using sn_to_ay::NoisePlace;
using sn76489::Registers;
using sn76489::Variant;
using namespace sn_songs;

constexpr Clocks kSpectrum{3579545, 1773400};
constexpr Clocks kMsx{3579545, 1789772};

Registers silent_chip() { return Registers{}; }

std::uint16_t tone_of(const AyRegisters& registers, unsigned channel) {
  return static_cast<std::uint16_t>(registers[2 * channel] | registers[2 * channel + 1] << 8);
}

TEST(SnToAyPeriods, TonePeriodsByRoundingAndClamping) {
  struct Case {
    const char* what;
    Clocks clocks;
    std::uint16_t n;
    bool n0_is_1024;
    std::uint16_t period;
    bool clamped, silent;
  } const cases[] = {
      {"the highest tone", kSpectrum, 1, false, 1, false, false},
      {"a middle tone rounds down", kSpectrum, 100, false, 99, false, false},
      {"254 x 0.9909 = 251.7", kSpectrum, 254, false, 252, false, false},
      {"the lowest tone", kSpectrum, 1023, false, 1014, false, false},
      {"N = 0 on Sega's copy holds still", kSpectrum, 0, false, 0, false, true},
      {"N = 0 on TI's parts is 1024", kSpectrum, 0, true, 1015, false, false},
      {"MSX clock: N = 0 as 1024", kMsx, 0, true, 1024, false, false},
      {"an arcade 2 MHz SN to a 2 MHz AY", {2000000, 2000000}, 100, false, 200, false, false},
      {"the same N at a 4 MHz SN", {4000000, 1773400}, 100, false, 89, false, false},
      {"12 bits hold 4092", {2000000, 4000000}, 1023, false, 4092, false, false},
      {"4096 clamps to 4095", {2000000, 4000000}, 0, true, 4095, true, false},
      {"a tone too high for the AY clamps to 1", {4000000, 900000}, 1, false, 1, true, false},
      {"an SN clock of 0 counts nothing", {0, 1773400}, 100, false, 0, false, true},
  };
  for (const Case& c : cases) {
    const sn_to_ay::Period period = sn_to_ay::tone_period(c.n, Variant{.zero_period_is_1024 = c.n0_is_1024}, c.clocks);
    EXPECT_EQ(period.value, c.period) << c.what;
    EXPECT_EQ(period.clamped, c.clamped) << c.what;
    EXPECT_EQ(period.silent, c.silent) << c.what;
  }
}

TEST(SnToAyPeriods, HalfTheClockKeepsEveryN) {
  for (std::uint16_t n = 1; n < 1024; ++n) {
    ASSERT_EQ(sn_to_ay::tone_period(n, Variant{}, kMsx).value, n) << "N " << n;
  }
}

TEST(SnToAyLevels, EachAttenuationToTheAyLevelNearestInDecibels) {
  // -2 dB a step against the AY's measured table: -12 dB lies 1.3 dB from
  // level 10 (-10.7) and 1.8 from level 9 (-13.8), -16 dB 1.9 from level 8
  // (-17.9) and 2.2 from level 9; -28 dB 1.2 from level 5 (-26.8).
  constexpr std::array<std::uint8_t, 16> kExpected{15, 14, 13, 12, 11, 10, 10, 9, 8, 8, 7, 6, 6, 5, 5, 0};
  EXPECT_EQ(sn_to_ay::kAyLevelOfAttenuation, kExpected);
}

TEST(SnToAyPeriods, NoiseAtEachRate) {
  struct Case {
    const char* what;
    std::uint8_t control;  // FB is set for the white period, cleared for the periodic one
    std::uint16_t n2;
    Variant variant;
    std::uint8_t white;
    bool white_clamped;
    std::uint16_t periodic;  // the tone of the pulse: shift rate / width
  } const cases[] = {
      {"NF 0: clock / 512", 0, 0, {}, 16, false, 254},
      {"NF 1: 32 is past 31", 1, 0, {}, 31, true, 507},
      {"NF 2: 63 is past 31", 2, 0, {}, 31, true, 1015},
      {"NF 3 follows tone 2", 3, 10, {}, 10, false, 159},
      {"NF 3 follows a low tone 2", 3, 100, {}, 31, true, 1585},
      {"15-bit register: a pulse every 15 shifts", 0, 0, {.noise_taps = 3, .shift_register_width = 15}, 16, false, 238},
      {"15-bit register, NF 2", 2, 0, {.noise_taps = 3, .shift_register_width = 15}, 31, true, 951},
  };
  for (const Case& c : cases) {
    Registers registers = with_tones(0, 0, c.n2);
    registers.noise_control = static_cast<std::uint8_t>(c.control | sn76489::kWhiteNoise);
    const sn_to_ay::Period white = sn_to_ay::white_noise_period(registers, c.variant, kSpectrum);
    EXPECT_EQ(white.value, c.white) << c.what;
    EXPECT_EQ(white.clamped, c.white_clamped) << c.what;
    registers.noise_control = c.control;
    EXPECT_EQ(sn_to_ay::periodic_noise_period(registers, c.variant, kSpectrum).value, c.periodic) << c.what;
  }
}

TEST(SnToAyPeriods, NoiseFollowingAToneThatHoldsStill) {
  Registers registers = with_tones(0, 0, 0);
  registers.noise_control = sn76489::kWhiteNoise | 3;
  EXPECT_TRUE(sn_to_ay::white_noise_period(registers, Variant{}, kSpectrum).silent);
  const sn_to_ay::Period as_1024 = sn_to_ay::white_noise_period(registers, Variant{.zero_period_is_1024 = true}, kSpectrum);
  EXPECT_EQ(as_1024.value, 31);
  EXPECT_TRUE(as_1024.clamped);
}

struct SharedCase {
  const char* what;
  std::uint8_t tone2_attenuation, noise_attenuation, noise_control;
  std::uint16_t period_c;
  std::uint8_t mixer, level_c;
  bool together, periodic_as_tone;
};

TEST(SnToAyState, TheNoiseOnToneTwosChannel) {
  // Tones 0-2 at N 200, 300, 400 (AY 198, 297, 396); noise at NF 0 (AY 16; periodic 254).
  const SharedCase cases[] = {
      {"tones alone, no noise", 0, 15, 4, 396, 0x38, 15, false, false},
      {"white noise alone on C", 15, 2, 4, 396, 0x1C, 13, false, false},
      {"white noise with tone 2, the louder level", 6, 2, 4, 396, 0x18, 13, true, false},
      {"tone 2 louder than white noise", 1, 6, 4, 396, 0x18, 14, true, false},
      {"periodic noise alone as a tone", 15, 3, 0, 254, 0x38, 12, false, true},
      {"periodic noise louder than tone 2", 5, 3, 0, 254, 0x38, 12, true, true},
      {"periodic noise as loud as tone 2", 3, 3, 0, 254, 0x38, 12, true, true},
      {"tone 2 louder than periodic noise", 1, 3, 0, 396, 0x38, 14, true, false},
  };
  for (const SharedCase& c : cases) {
    Registers registers = with_tones(200, 300, 400);
    registers.attenuation = {0, 4, c.tone2_attenuation, c.noise_attenuation};
    registers.noise_control = c.noise_control;
    const sn_to_ay::AyState state = sn_to_ay::map_state(registers, Variant{}, kSpectrum, NoisePlace::tone2_channel);
    const AyRegisters& ay = state.chips[0];
    ASSERT_EQ(state.chip_count, 1u) << c.what;
    EXPECT_EQ(tone_of(ay, 0), 198) << c.what;
    EXPECT_EQ(tone_of(ay, 1), 297) << c.what;
    EXPECT_EQ(tone_of(ay, 2), c.period_c) << c.what;
    EXPECT_EQ(ay[6], 16) << c.what;
    EXPECT_EQ(ay[7], c.mixer) << c.what;
    EXPECT_EQ(ay[8], 15) << c.what;
    EXPECT_EQ(ay[9], 11) << c.what;
    EXPECT_EQ(ay[10], c.level_c) << c.what;
    EXPECT_EQ(state.approximations.tone2_with_noise, c.together) << c.what;
    EXPECT_EQ(state.approximations.periodic_as_tone, c.periodic_as_tone) << c.what;
  }
}

TEST(SnToAyState, TheNoiseOnItsOwnChip) {
  Registers registers = with_tones(200, 300, 400);
  registers.attenuation = {0, 4, 6, 2};
  registers.noise_control = sn76489::kWhiteNoise | 1;
  sn_to_ay::AyState state = sn_to_ay::map_state(registers, Variant{}, kSpectrum, NoisePlace::own_chip);
  ASSERT_EQ(state.chip_count, 2u);
  const AyRegisters tones{198 & 0xFF, 0, 297 & 0xFF, 1, 396 & 0xFF, 1, 0, 0x38, 15, 11, 10, 0, 0, 0};
  EXPECT_EQ(state.chips[0], tones);
  const AyRegisters white{0, 0, 0, 0, 0, 0, 31, 0x37, 13, 0, 0, 0, 0, 0};
  EXPECT_EQ(state.chips[1], white);
  EXPECT_FALSE(state.approximations.tone2_with_noise);
  EXPECT_TRUE(state.approximations.noise_clamped);

  registers.noise_control = 0;  // periodic at NF 0: a tone of AY period 254 on chip 2's A
  state = sn_to_ay::map_state(registers, Variant{}, kSpectrum, NoisePlace::own_chip);
  EXPECT_EQ(state.chips[0], tones);
  const AyRegisters periodic{254, 0, 0, 0, 0, 0, 16, 0x3E, 13, 0, 0, 0, 0, 0};
  EXPECT_EQ(state.chips[1], periodic);
  EXPECT_TRUE(state.approximations.periodic_as_tone);
}

TEST(SnToAyState, GameGearStereoFoldedToMono) {
  struct Case {
    const char* what;
    std::uint8_t stereo;
    Variant variant;
    std::array<std::uint8_t, 3> levels;  // R8-R10 for attenuations 0, 3, 0 and white noise at 15
  } const cases[] = {
      {"0xFF: all on both sides", 0xFF, {}, {15, 12, 15}},
      {"0x0F: all right only, a level quieter", 0x0F, {}, {14, 11, 14}},
      {"0xF0: all left only", 0xF0, {}, {14, 11, 14}},
      {"0x00: all silent", 0x00, {}, {0, 0, 0}},
      {"0x31: tone 0 both, tone 1 left, tone 2 neither", 0x31, {}, {15, 11, 0}},
      {"0x00 with the stereo off: all on both", 0x00, {.game_gear_stereo_off = true}, {15, 12, 15}},
  };
  for (const Case& c : cases) {
    Registers registers = with_tones(200, 300, 400);
    registers.attenuation = {0, 3, 0, 15};
    registers.stereo = c.stereo;
    const AyRegisters ay = sn_to_ay::map_state(registers, c.variant, kSpectrum, NoisePlace::tone2_channel).chips[0];
    EXPECT_EQ((std::array<std::uint8_t, 3>{ay[8], ay[9], ay[10]}), c.levels) << c.what;
  }
}

TEST(SnToAyState, TwoClocksGiveTwoPeriods) {
  const Registers registers = with_tones(254, 0, 0);
  const AyRegisters ntsc = sn_to_ay::map_state(registers, Variant{}, kSpectrum, NoisePlace::tone2_channel).chips[0];
  const AyRegisters arcade =
      sn_to_ay::map_state(registers, Variant{}, {4000000, 1773400}, NoisePlace::tone2_channel).chips[0];
  EXPECT_EQ(tone_of(ntsc, 0), 252);
  EXPECT_EQ(tone_of(arcade, 0), 225);
}

TEST(SnToAyState, ClampsCountOnlyWhatIsHeard) {
  Registers registers = with_tones(0, 1023, 1023);  // at 2 MHz -> 4 MHz: 4096 (clamped), 4092, 4092
  registers.attenuation = {0, 0, 15, 15};
  const Variant ti{.zero_period_is_1024 = true};
  const Clocks clocks{2000000, 4000000};
  EXPECT_EQ(sn_to_ay::map_state(registers, ti, clocks, NoisePlace::tone2_channel).approximations.tone_clamps, 1u);
  registers.attenuation[0] = 15;
  EXPECT_EQ(sn_to_ay::map_state(registers, ti, clocks, NoisePlace::tone2_channel).approximations.tone_clamps, 0u);
  registers.attenuation[3] = 0;  // periodic noise at NF 0: 16 x 16 x 2 x 2 = 1024, no clamp
  const sn_to_ay::AyState state = sn_to_ay::map_state(registers, ti, clocks, NoisePlace::tone2_channel);
  EXPECT_EQ(state.approximations.tone_clamps, 0u);
  EXPECT_EQ(tone_of(state.chips[0], 2), 1024);
}

TEST(SnToAyState, AHeldToneKeepsItsLevelWithTheToneOff) {
  // Sega's copy at N = 0 holds its output: volume writes then play samples,
  // as an AY channel with tone and noise off plays its level.
  Registers registers = silent_chip();
  registers.attenuation = {4, 15, 15, 15};
  const AyRegisters ay = sn_to_ay::map_state(registers, Variant{}, kSpectrum, NoisePlace::tone2_channel).chips[0];
  EXPECT_EQ(ay[7], 0x3F);
  EXPECT_EQ(ay[8], 11);
}

TEST(SnToAyWrites, TheRegistersThatDifferInOrder) {
  AyRegisters before{}, after{};
  EXPECT_EQ(sn_to_ay::changed_registers(before, after).count, 0u);
  after[13] = 1;
  after[7] = 0x38;
  after[0] = 0xFE;
  const sn_to_ay::AyWrites writes = sn_to_ay::changed_registers(before, after);
  ASSERT_EQ(writes.count, 3u);
  EXPECT_EQ(writes.writes[0].reg, 0);
  EXPECT_EQ(writes.writes[0].value, 0xFE);
  EXPECT_EQ(writes.writes[1].reg, 7);
  EXPECT_EQ(writes.writes[2].reg, 13);
  EXPECT_EQ(writes.writes[2].value, 1);
}

// The figures are deterministic; each bound lies a little below what the
// mapping reaches, and says what limits it:
// - tones: the same pitches (within half an AY period unit) and the same
//   square waves; the levels within 2.2 dB;
// - white noise: two different shift registers at one rate fill each 93 ms
//   window's bands by chance alike, 0.92 at most at an exact rate; NF 1's
//   32 clamped to 31 costs little, NF 2's 63 clamped to 31 an octave;
// - periodic noise: a square in place of a pulse one shift in 16 long: the
//   same fundamental, but the pulse's even harmonics, as strong as its odd
//   ones, are missing, and the square is louder: 0.5 RMS against
//   sqrt(15) / 16 = 0.24, at one level;
// - tone 2 with noise on one channel: the AY's mixer gates the tone with
//   the noise instead of adding the two, which halves what is heard in
//   those frames; on two chips nothing is shared and the tones' bounds hold
//   but for the noise's grain.
TEST(SnToAyFidelity, SongsSoundAlikeOnBothChips) {
  struct Case {
    const char* what;
    Song song;
    NoisePlace place;
    double loudness, spectra;  // at least
    double level_low, level_high;
  } const cases[] = {
      {"a scale", scale(), NoisePlace::tone2_channel, 0.99, 0.99, 0.9, 1.1},
      {"chords", chords(), NoisePlace::tone2_channel, 0.99, 0.98, 0.9, 1.1},
      {"white noise NF 0", noise_bursts(4), NoisePlace::tone2_channel, 0.99, 0.90, 0.9, 1.1},
      {"white noise NF 1", noise_bursts(5), NoisePlace::tone2_channel, 0.99, 0.87, 0.9, 1.1},
      {"white noise NF 2", noise_bursts(6), NoisePlace::tone2_channel, 0.98, 0.75, 0.9, 1.1},
      {"white noise NF 3", noise_bursts(7), NoisePlace::tone2_channel, 0.99, 0.88, 0.9, 1.1},
      {"a periodic-noise bass line", bass_line(), NoisePlace::tone2_channel, 0.96, 0.60, 1.8, 2.6},
      {"the bass line on its own chip", bass_line(), NoisePlace::own_chip, 0.96, 0.60, 1.8, 2.6},
      {"tone 2 with noise hits", melody_with_drums(), NoisePlace::tone2_channel, 0.90, 0.90, 0.6, 0.85},
      {"tone 2 and noise on two chips", melody_with_drums(), NoisePlace::own_chip, 0.99, 0.95, 0.9, 1.1},
  };
  for (const Case& c : cases) {
    const sn_fidelity::Fidelity fidelity = sn_fidelity::measure(c.song, Variant{}, kSpectrum, c.place);
    EXPECT_GE(fidelity.loudness_correlation, c.loudness) << c.what;
    EXPECT_GE(fidelity.spectral_similarity, c.spectra) << c.what;
    EXPECT_GE(fidelity.level_ratio, c.level_low) << c.what;
    EXPECT_LE(fidelity.level_ratio, c.level_high) << c.what;
  }
}

// The table stands for the division at every counter it holds, and past it
// (periodic noise) divides; a mapping through it is the mapping at its clocks.
TEST(SnToAyPeriods, PeriodTableIsTheDivisionAtEveryCounter) {
  const Clocks clocks[] = {kSpectrum, kMsx, {4000000, 2000000}, {200000, 1773400}, {0, 1773400}, {0xFFFFFFFFu, 1}};
  for (const Clocks c : clocks) {
    const sn_to_ay::PeriodTable table(c);
    for (std::uint32_t counter = 0; counter <= 1024 * 32 + 1; counter += counter < 1100 ? 1 : 997) {
      const sn_to_ay::Period want = sn_to_ay::period_of_counter(counter, c), have = table(counter);
      ASSERT_EQ(have.value, want.value) << c.sn_hz << " Hz, counter " << counter;
      ASSERT_EQ(have.clamped, want.clamped) << c.sn_hz << " Hz, counter " << counter;
      ASSERT_EQ(have.silent, want.silent) << c.sn_hz << " Hz, counter " << counter;
    }
    Registers registers = silent_chip();
    registers.attenuation = {0, 4, 9, 2};
    for (const std::uint8_t noise : std::to_array<std::uint8_t>({0, 1, 3, 4, 7})) {
      for (const std::uint16_t n : std::to_array<std::uint16_t>({0, 1, 7, 254, 1023})) {
        registers.tone = {n, static_cast<std::uint16_t>(1023 - n), static_cast<std::uint16_t>(n / 2)};
        registers.noise_control = noise;
        for (const NoisePlace place : {NoisePlace::tone2_channel, NoisePlace::own_chip}) {
          const sn_to_ay::AyState divided = sn_to_ay::map_state(registers, Variant{}, c, place);
          const sn_to_ay::AyState looked_up = sn_to_ay::map_state(registers, Variant{}, table, place);
          EXPECT_EQ(looked_up.chips, divided.chips) << c.sn_hz << " Hz, N " << n << ", noise " << int{noise};
          EXPECT_EQ(looked_up.approximations.tone_clamps, divided.approximations.tone_clamps) << n;
        }
      }
    }
  }
}

}  // namespace
