#include "sn_to_ay/mapping.h"

#include <algorithm>

namespace sn_to_ay {

namespace {

using sn76489::Registers;
using sn76489::Variant;

constexpr std::uint8_t kNoisePeriodRegister = 6;
constexpr std::uint8_t kMixer = 7;
constexpr std::uint8_t kFirstLevel = 8;
constexpr std::uint8_t kAllOff = 0x3F;  // tone and noise off on A, B, C; the I/O ports inputs

// What one AY channel plays.
struct Channel {
  Period period;
  std::uint8_t level = 0;
  bool tone = false;
  bool noise = false;
};

struct ToneVoice {
  Period period;
  std::uint8_t level = 0;
  bool heard() const { return level > 0 && !period.silent; }
};

struct NoiseVoice {
  bool white = false;
  Period period;  // white: the AY noise period; periodic: the AY tone period
  std::uint8_t level = 0;
  bool heard() const { return level > 0 && !period.silent; }
};

// How a mapping finds the period of a counter: divided out at two clocks,
// or looked up in a PeriodTable.
struct DividedPeriods {
  Clocks clocks;
  Period operator()(std::uint32_t counter) const { return period_of_counter(counter, clocks); }
};

Period clamped_to(Period period, std::uint16_t least, std::uint16_t most) {
  if (period.value < least || period.value > most) period.clamped = true;
  period.value = std::clamp(period.value, least, most);
  return period;
}

template <typename Periods>
Period tone_period_in(std::uint16_t n, const Variant& variant, const Periods& periods) {
  return periods(sn76489::effective_period(n, variant));
}

template <typename Periods>
Period white_noise_period_in(const Registers& registers, const Variant& variant, const Periods& periods) {
  const Period period = periods(sn76489::noise_counter(registers, variant));
  return period.silent ? period : clamped_to(period, 1, kMostNoisePeriod);
}

template <typename Periods>
Period periodic_noise_period_in(const Registers& registers, const Variant& variant, const Periods& periods) {
  const auto width = static_cast<std::uint32_t>(sn76489::shift_register_width(variant));
  return periods(sn76489::noise_counter(registers, variant) * width);
}

template <typename Periods>
ToneVoice tone_voice(const Registers& registers, const Variant& variant, const Periods& periods, unsigned voice) {
  return {tone_period_in(registers.tone[voice], variant, periods), folded_level(registers, variant, voice)};
}

template <typename Periods>
NoiseVoice noise_voice(const Registers& registers, const Variant& variant, const Periods& periods) {
  const bool white = (registers.noise_control & sn76489::kWhiteNoise) != 0;
  return {white,
          white ? white_noise_period_in(registers, variant, periods)
                : periodic_noise_period_in(registers, variant, periods),
          folded_level(registers, variant, sn76489::kNoiseVoice)};
}

// A tone of N = 0 on Sega's copy holds its output: the AY's channel with
// tone and noise off holds its level too, so that volume writes still play.
Channel plain_tone(const ToneVoice& voice) { return {voice.period, voice.level, !voice.period.silent, false}; }

Channel quiet_channel() { return {}; }

// Tone 2 and the noise on channel C: white noise through the AY's mixer
// with tone 2 if that sounds, at the louder level; periodic noise as a tone,
// unless tone 2 sounds louder.
Channel shared_channel(const ToneVoice& tone2, const NoiseVoice& noise, Approximations& approximations) {
  if (!noise.heard()) return plain_tone(tone2);
  const bool tone2_heard = tone2.heard();
  approximations.tone2_with_noise = tone2_heard;
  if (noise.white) {
    approximations.noise_clamped = noise.period.clamped;
    return {tone2.period, tone2_heard ? std::max(tone2.level, noise.level) : noise.level, tone2_heard, true};
  }
  if (tone2_heard && tone2.level > noise.level) return plain_tone(tone2);
  approximations.periodic_as_tone = true;
  return {noise.period, noise.level, true, false};
}

// The noise alone on a channel: white as the AY's noise, periodic as a tone.
Channel own_channel(const NoiseVoice& noise, Approximations& approximations) {
  const std::uint8_t level = noise.heard() ? noise.level : 0;
  if (noise.white) {
    approximations.noise_clamped = level > 0 && noise.period.clamped;
    return {Period{}, level, false, true};
  }
  approximations.periodic_as_tone = level > 0;
  return {noise.period, level, true, false};
}

void set_channel(AyRegisters& registers, unsigned channel, const Channel& played, Approximations& approximations) {
  registers[2 * channel] = static_cast<std::uint8_t>(played.period.value & 0xFFu);
  registers[2 * channel + 1] = static_cast<std::uint8_t>(played.period.value >> 8);
  registers[kFirstLevel + channel] = played.level;
  if (played.tone) registers[kMixer] = static_cast<std::uint8_t>(registers[kMixer] & ~(1u << channel));
  if (played.noise) registers[kMixer] = static_cast<std::uint8_t>(registers[kMixer] & ~(8u << channel));
  if (played.tone && played.level > 0 && played.period.clamped) ++approximations.tone_clamps;
}

AyRegisters chip_of(const std::array<Channel, 3>& channels, std::uint8_t noise_period, Approximations& approximations) {
  AyRegisters registers{};
  registers[kMixer] = kAllOff;
  registers[kNoisePeriodRegister] = noise_period;
  for (unsigned channel = 0; channel < 3; ++channel) set_channel(registers, channel, channels[channel], approximations);
  return registers;
}

template <typename Periods>
AyState map_state_in(const Registers& registers, const Variant& variant, const Periods& periods, NoisePlace place) {
  AyState state;
  const ToneVoice tone0 = tone_voice(registers, variant, periods, 0), tone1 = tone_voice(registers, variant, periods, 1),
                  tone2 = tone_voice(registers, variant, periods, 2);
  const NoiseVoice noise = noise_voice(registers, variant, periods);
  const auto noise_period = static_cast<std::uint8_t>(white_noise_period_in(registers, variant, periods).value);
  Approximations& approximations = state.approximations;
  if (place == NoisePlace::tone2_channel) {
    const Channel c = shared_channel(tone2, noise, approximations);
    state.chips[0] = chip_of({plain_tone(tone0), plain_tone(tone1), c}, noise_period, approximations);
    return state;
  }
  state.chip_count = 2;
  state.chips[0] = chip_of({plain_tone(tone0), plain_tone(tone1), plain_tone(tone2)}, 0, approximations);
  const Channel a = own_channel(noise, approximations);
  state.chips[1] = chip_of({a, quiet_channel(), quiet_channel()}, noise_period, approximations);
  return state;
}

}  // namespace

Period period_of_counter(std::uint32_t counter, Clocks clocks) {
  if (counter == 0 || clocks.sn_hz == 0) return {0, false, true};
  // round(2 x counter x A / C) = floor((4 x counter x A + C) / 2C): at most 2^17 x 2^32 x 4, inside 64 bits.
  const std::uint64_t exact = (4 * std::uint64_t{counter} * clocks.ay_hz + clocks.sn_hz) / (2 * std::uint64_t{clocks.sn_hz});
  const bool clamped = exact < 1 || exact > kMostTonePeriod;
  return {static_cast<std::uint16_t>(std::clamp<std::uint64_t>(exact, 1, kMostTonePeriod)), clamped, false};
}

Period tone_period(std::uint16_t n, const Variant& variant, Clocks clocks) {
  return tone_period_in(n, variant, DividedPeriods{clocks});
}

Period white_noise_period(const Registers& registers, const Variant& variant, Clocks clocks) {
  return white_noise_period_in(registers, variant, DividedPeriods{clocks});
}

Period periodic_noise_period(const Registers& registers, const Variant& variant, Clocks clocks) {
  return periodic_noise_period_in(registers, variant, DividedPeriods{clocks});
}

PeriodTable::PeriodTable(Clocks clocks) : clocks_(clocks) {
  for (std::uint32_t counter = 0; counter < periods_.size(); ++counter) {
    periods_[counter] = period_of_counter(counter, clocks);
  }
}

AyState map_state(const Registers& registers, const Variant& variant, Clocks clocks, NoisePlace place) {
  return map_state_in(registers, variant, DividedPeriods{clocks}, place);
}

// Flattened: called once for every stretch of writes, and its helpers, left
// apart, passed their small records through memory.
[[gnu::flatten]] AyState map_state(const Registers& registers, const Variant& variant, const PeriodTable& periods,
                                   NoisePlace place) {
  return map_state_in(registers, variant, periods, place);
}

// Without a branch a register: whether one changed is a coin toss that, on
// the 64 MB bench log, the branch predictor lost a quarter of the time.
AyWrites changed_registers(const AyRegisters& before, const AyRegisters& after) {
  AyWrites changed;
  for (std::size_t reg = 0; reg < after.size(); ++reg) {
    changed.writes[changed.count] = {static_cast<std::uint8_t>(reg), after[reg]};
    changed.count += before[reg] != after[reg] ? 1U : 0U;
  }
  return changed;
}

}  // namespace sn_to_ay
