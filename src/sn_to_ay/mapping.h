#pragma once
// The SN76489's state as AY-3-8910 registers: the arithmetic of periods and
// levels from one chip's clock to the other's, and where the fourth voice,
// the noise, goes. Pure functions of the state: what changed since the last
// state is changed_registers' business, what to write the caller's.
//
// Approximated, and counted so that a report can say how often: a period
// past the AY's 12 bits (tones, periodic noise) or its noise's 5 bits; tone 2
// and the noise sharing channel C; periodic noise, a pulse one shift in
// every register width long, played as a square tone of its pulse rate.

#include <array>
#include <cstddef>
#include <cstdint>

#include "ay/levels.h"
#include "sn76489/levels.h"
#include "sn76489/registers.h"

namespace sn_to_ay {

struct Clocks {
  std::uint32_t sn_hz = 3579545;  // 0: nothing counts, every voice silent
  std::uint32_t ay_hz = 1773400;
};

inline constexpr std::uint16_t kMostTonePeriod = 4095;  // 12 bits
inline constexpr std::uint8_t kMostNoisePeriod = 31;    // 5 bits

struct Period {
  std::uint16_t value = 0;
  bool clamped = false;  // the exact period lay outside what the AY holds
  bool silent = false;   // no period: the SN's counter holds still
};

// round(2 x counter x A / C) at 1..4095: the AY tone at the frequency of an
// SN counter that flips every `counter` ticks of clock / 16.
Period period_of_counter(std::uint32_t counter, Clocks clocks);
// A tone's N; N = 0 is 1024 if the variant says so, otherwise silent.
Period tone_period(std::uint16_t n, const sn76489::Variant& variant, Clocks clocks);
// White noise: the AY noise period whose shift rate is the SN's, at 1..31.
Period white_noise_period(const sn76489::Registers& registers, const sn76489::Variant& variant, Clocks clocks);
// Periodic noise: the tone at its pulse rate, the shift rate / the register width.
Period periodic_noise_period(const sn76489::Registers& registers, const sn76489::Variant& variant, Clocks clocks);

// Nearest is measured in dB (the ratio of amplitudes), because loudness is
// heard by ratio: on amplitude the quiet steps, 0.04 to 0.1, would all be
// "near" any low level. Attenuation 15 is level 0.
constexpr std::array<std::uint8_t, 16> nearest_ay_levels() {
  std::array<std::uint8_t, 16> levels{};
  for (std::size_t a = 0; a + 1 < levels.size(); ++a) {
    const float wanted = sn76489::kAmplitudes[a];
    float best_ratio = 0.0f;
    for (std::size_t level = 1; level < ay::kLevels.size(); ++level) {
      const float have = ay::kLevels[level];
      const float ratio = wanted > have ? wanted / have : have / wanted;
      if (best_ratio != 0.0f && ratio >= best_ratio) continue;
      best_ratio = ratio;
      levels[a] = static_cast<std::uint8_t>(level);
    }
  }
  return levels;
}
inline constexpr std::array<std::uint8_t, 16> kAyLevelOfAttenuation = nearest_ay_levels();

// A voice's AY level after the Game Gear stereo is folded to mono: on both
// sides its level, on one side the next lower level, on neither 0.
inline std::uint8_t folded_level(const sn76489::Registers& registers, const sn76489::Variant& variant,
                                 unsigned voice) {
  const std::uint8_t level = kAyLevelOfAttenuation[registers.attenuation[voice] & 0x0Fu];
  if (variant.game_gear_stereo_off) return level;
  const bool left = sn76489::on_left(registers, voice), right = sn76489::on_right(registers, voice);
  if (left && right) return level;
  return left || right ? static_cast<std::uint8_t>(level > 0 ? level - 1 : 0) : 0;
}

// period_of_counter at one pair of clocks for every tone counter (0..1024),
// made once: its 64-bit division for every voice of every stretch was most
// of a mapping's time. Longer counters (periodic noise) are divided out.
class PeriodTable {
 public:
  explicit PeriodTable(Clocks clocks);
  Period operator()(std::uint32_t counter) const {
    return counter < periods_.size() ? periods_[counter] : period_of_counter(counter, clocks_);
  }

 private:
  Clocks clocks_;
  std::array<Period, 1025> periods_{};
};

enum class NoisePlace : std::uint8_t {
  tone2_channel,  // channel C of the one AY, shared with tone 2
  own_chip,       // channel A of a second AY; tone 2 keeps channel C of the first
};

using AyRegisters = std::array<std::uint8_t, 14>;  // R0-R13; the envelope's R11-R13 stay 0

// What one state could not carry exactly; each counts only when heard.
struct Approximations {
  unsigned tone_clamps = 0;        // channels playing a clamped tone period
  bool noise_clamped = false;      // white noise at a clamped noise period
  bool tone2_with_noise = false;   // tone 2 and the noise on one channel
  bool periodic_as_tone = false;   // periodic noise played as a tone
};

struct AyState {
  std::array<AyRegisters, 2> chips{};
  std::size_t chip_count = 1;  // 2 with the noise on its own chip
  Approximations approximations;
};

AyState map_state(const sn76489::Registers& registers, const sn76489::Variant& variant, Clocks clocks,
                  NoisePlace place);
// The same at the table's clocks, without a division for a tone.
AyState map_state(const sn76489::Registers& registers, const sn76489::Variant& variant, const PeriodTable& periods,
                  NoisePlace place);

struct AyWrite {
  std::uint8_t reg;
  std::uint8_t value;
};

struct AyWrites {
  std::array<AyWrite, 14> writes{};
  std::size_t count = 0;
  const AyWrite* begin() const { return writes.data(); }
  const AyWrite* end() const { return writes.data() + count; }
};

// The registers whose value differs, in register order.
AyWrites changed_registers(const AyRegisters& before, const AyRegisters& after);

}  // namespace sn_to_ay
