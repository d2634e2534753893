/*
 * Turns register writes into stereo samples by stepping the counters tick by tick and averaging
 * the level between ticks. Writes change only the registers, plus the shift register on a noise
 * control write. Rendering first fixes each voice's amplitude per side, then spends each sample's
 * time on ticks and adds the filtered result to the buffer. Counters, the unspent part of a tick
 * and the last averages carry over, so consecutive renders join without a gap.
 */
#include "sn76489/chip.h"

#include <algorithm>
#include <bit>

namespace sn76489 {

namespace {

// Neither limit may be 0: the clock becomes the divisor of the average, and the rate sets the tick
// length that moves the sample loop forward. The extremes bound the work at 100000000 / (16 x
// 8000), about 781 ticks a sample.
constexpr std::uint32_t kMinClock = 10'000, kMaxClock = 100'000'000;
constexpr std::uint32_t kMinRate = 8'000, kMaxRate = 384'000;
constexpr unsigned kNoiseCounter = 3;
constexpr unsigned kCyclesPerTick = 16;

std::uint32_t clamped_rate(const ChipSettings& settings) { return std::clamp(settings.sample_rate, kMinRate, kMaxRate); }

// Stops at 15, so the result stays a valid index into the 16 amplitudes.
std::uint8_t quieter(std::uint8_t attenuation) { return attenuation >= kOff ? kOff : static_cast<std::uint8_t>(attenuation + 1); }

}  // namespace

// A sample spans clock units, a tick 16 x rate units: both whole numbers, so
// the box average weighs every tick by exactly its share of the sample.
Chip::Chip(const ChipSettings& settings)
    : variant_(settings.variant),
      sample_units_(std::clamp(settings.clock_hz, kMinClock, kMaxClock)),
      tick_units_(std::uint64_t{kCyclesPerTick} * clamped_rate(settings)),
      tick_left_(tick_units_),
      width_(static_cast<unsigned>(shift_register_width(settings.variant))),
      left_filter_(clamped_rate(settings)),
      right_filter_(clamped_rate(settings)) {
  reset_noise();
}

// A data byte to a latched noise control restarts the shift register too, even when the value
// stays the same.
void Chip::write(std::uint8_t byte) {
  if (write_byte(registers_, latch_, byte) == Written::noise_control) reset_noise();
}

// An ignored mask leaves the initial 0xFF in place, so the side tests need no look at the variant.
void Chip::write_stereo(std::uint8_t mask) {
  if (!variant_.game_gear_stereo_off) registers_.stereo = mask;
}

void Chip::reset_noise() { shift_register_ = std::uint32_t{1} << (width_ - 1); }

// Once per full cycle of the noise counter's output, on its rising edge.
void Chip::shift_noise() {
  const std::uint32_t taps = variant_.noise_taps;
  const bool white = (registers_.noise_control & kWhiteNoise) != 0;
  // With taps 0x0009 and width 16, state 0x0008 has odd parity, so a 1 enters at the top and gives
  // 0x8004. Periodic noise recirculates bit 0, so the single reset bit comes round once in 16
  // shifts.
  const unsigned feedback = white ? (static_cast<unsigned>(std::popcount(shift_register_ & taps)) & 1u) ^
                                        (variant_.xnor_noise ? 1u : 0u)
                                  : (shift_register_ & 1u);
  shift_register_ = (shift_register_ >> 1) | (static_cast<std::uint32_t>(feedback) << (width_ - 1));
}

// Counts one tick; true on a rising edge. A period of 0 holds the output high.
bool Chip::count_tone(unsigned voice) {
  const std::uint32_t period = effective_period(registers_.tone[voice], variant_);
  const unsigned bit = 1u << voice;
  if (period == 0) {
    high_ |= bit;
    return false;
  }
  // A count of 0 or 1 flips now, so period 3 flips every third tick. A new nonzero period waits
  // for this reload.
  if (count_[voice] > 1) {
    --count_[voice];
    return false;
  }
  count_[voice] = period;
  high_ ^= bit;
  return (high_ & bit) != 0;
}

void Chip::count_noise() {
  const unsigned bit = 1u << kNoiseCounter;
  if (count_[kNoiseCounter] > 1) {
    --count_[kNoiseCounter];
    return;
  }
  // Rate 1 reloads 32: a flip every 32 ticks, a shift every 64.
  count_[kNoiseCounter] = noise_counter(registers_, variant_);
  high_ ^= bit;
  if (high_ & bit) shift_noise();
}

void Chip::tick() {
  count_tone(0);
  count_tone(1);
  const bool tone2_rose = count_tone(2);
  // At rate 3 the noise counter stands still and tone 2, already counted in this tick, clocks the
  // shift.
  if ((registers_.noise_control & kRateBits) != kRateOfTone2) {
    count_noise();
  } else if (tone2_rose) {
    shift_noise();
  }
}

Chip::SideAmplitudes Chip::side_amplitudes(float gain, Fold fold) const {
  SideAmplitudes amplitudes{};
  for (unsigned voice = 0; voice < 4; ++voice) {
    const std::uint8_t attenuation = registers_.attenuation[voice];
    const bool left = on_left(registers_, voice), right = on_right(registers_, voice);
    if (fold == Fold::stereo) {
      amplitudes[0][voice] = left ? gain * kAmplitudes[attenuation] : 0.0f;
      amplitudes[1][voice] = right ? gain * kAmplitudes[attenuation] : 0.0f;
    } else {
      const std::uint8_t heard = left && right ? attenuation : left || right ? quieter(attenuation) : kOff;
      amplitudes[0][voice] = amplitudes[1][voice] = gain * kAmplitudes[heard];
    }
  }
  return amplitudes;
}

// Tones: the counter's output. Noise: bit 0 of the shift register.
std::array<float, 2> Chip::output(const SideAmplitudes& amplitudes) const {
  // Bit 3 of the counter outputs only clocks the noise, so the mask drops it.
  const unsigned heard = (high_ & 7u) | ((shift_register_ & 1u) << kNoiseVoice);
  std::array<float, 2> sides{};
  for (unsigned voice = 0; voice < 4; ++voice) {
    if (!((heard >> voice) & 1u)) continue;
    sides[0] += amplitudes[0][voice];
    sides[1] += amplitudes[1][voice];
  }
  return sides;
}

std::array<float, 2> Chip::average_next_sample(const SideAmplitudes& amplitudes) {
  double left = 0.0, right = 0.0;
  std::array<float, 2> level = output(amplitudes);
  for (std::uint64_t remaining = sample_units_; remaining > 0;) {
    // The level is constant between ticks. At the default settings, a first sample of 3579545
    // units takes five ticks of 705600 and 51545 units of the sixth, leaving 654055 for the next.
    const std::uint64_t take = std::min(remaining, tick_left_);
    left += static_cast<double>(level[0]) * static_cast<double>(take);
    right += static_cast<double>(level[1]) * static_cast<double>(take);
    remaining -= take;
    tick_left_ -= take;
    if (tick_left_ > 0) continue;
    tick();
    tick_left_ = tick_units_;
    level = output(amplitudes);
  }
  const auto units = static_cast<double>(sample_units_);
  return {static_cast<float>(left / units), static_cast<float>(right / units)};
}

void Chip::render_add(std::span<float> interleaved_stereo, float gain, Fold fold) {
  const SideAmplitudes amplitudes = side_amplitudes(gain, fold);
  // An odd last float is left untouched.
  for (std::size_t i = 0; i + 1 < interleaved_stereo.size(); i += 2) {
    const std::array<float, 2> average = average_next_sample(amplitudes);
    // The filter takes the change since the previous average, so a new gain or volume arrives as a
    // step.
    interleaved_stereo[i] += left_filter_.filter_change(average[0] - last_average_[0]);
    interleaved_stereo[i + 1] += right_filter_.filter_change(average[1] - last_average_[1]);
    last_average_ = average;
    left_filter_.settle();
    right_filter_.settle();
  }
}

}  // namespace sn76489
