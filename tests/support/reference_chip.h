/*
 * Register writes set the state that a cycle-by-cycle loop then plays. Rendering cuts the request
 * into blocks, advances the counters up to a block's end, hands changes of channel level to the
 * output stage as timed steps, and mixes them into samples. Times are output samples in fixed
 * point with 32 fraction bits, relative to the current block when they reach the stage. Counters,
 * block start and last levels carry over between calls, so writes and renders must come in playing
 * order.
 */
#pragma once
// A plain model of the chip's generators for the tests: one input clock cycle
// at a time, every counter counted, no events, no parking, no batching. Its
// envelope follows the data sheet's bits (CONTINUE, ATTACK, ALTERNATE, HOLD)
// rather than a table of shapes. The level changes go through the same output
// stage as the chip's, so the two renderings can be compared sample by sample.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ay/chip.h"
#include "ay/levels.h"
#include "ay/output_stage.h"

class ReferenceChip {
 public:
  // A tick's length in samples is rounded to the nearest 2^-32: with 8 cycles, 44100 Hz and a
  // 1773400 Hz clock, 352800 / 1773400 gives about 0.199 samples.
  explicit ReferenceChip(const ay::ChipSettings& settings)
      : ym_(settings.kind == ay::ChipKind::ym2149),
        cycles_per_tick_(ym_ && settings.pin26_low ? 16 : 8),
        tick_length_(static_cast<std::int64_t>(((static_cast<std::uint64_t>(cycles_per_tick_) * settings.sample_rate << 32) +
                                                settings.clock_hz / 2) / settings.clock_hz)),
        stage_(settings.sample_rate) {}

  void write(int reg, int value) {
    if (reg < 0 || reg > 15) return;
    registers_[static_cast<std::size_t>(reg)] = static_cast<std::uint8_t>(value) & ay::kRegisterMasks[static_cast<std::size_t>(reg)];
    // Writing register 13 restarts the envelope even when the value is unchanged.
    if (reg == 13) restart_envelope();
    // Time 0 is the start of the block rendered next, so a write takes effect there without
    // waiting for a tick.
    update_outputs(0);
  }

  // Channel A + B + C, each at gain 1, as the left side of the chip's render_add.
  std::vector<float> render(std::size_t samples) {
    std::vector<float> left;
    for (std::size_t done = 0; done < samples;) {
      const std::size_t count = std::min(ay::StepBuffer::kCapacity, samples - done);
      run_block(count);
      std::vector<float> stereo(2 * count, 0.0f);
      stage_.mix_into(stereo, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
      for (std::size_t i = 0; i < count; ++i) left.push_back(stereo[2 * i]);
      block_start_ += static_cast<std::int64_t>(count) << 32;
      done += count;
    }
    return left;
  }

 private:
  int top() const { return ym_ ? 31 : 15; }
  // A period of 0 counts as 1. With mask 0x0F, low 0x34 and high 0x12 give 0x234.
  unsigned period_of(std::size_t low, unsigned mask_high) const {
    const unsigned period = registers_[low] | (registers_[low + 1] & mask_high) << 8;
    return period == 0 ? 1 : period;
  }

  // Every input clock cycle whose moment lies before the block's end.
  void run_block(std::size_t samples) {
    const std::int64_t end = block_start_ + (static_cast<std::int64_t>(samples) << 32);
    for (;;) {
      const std::uint64_t next_cycle = cycle_ + 1;
      // A tick exactly at the end belongs to the next block. Leaving before cycle_ advances lets
      // that block run it, at a time of 0 or later.
      if (next_cycle % cycles_per_tick_ == 0 &&
          static_cast<std::int64_t>(next_cycle / cycles_per_tick_) * tick_length_ >= end) {
        break;
      }
      cycle_ = next_cycle;
      if (cycle_ % cycles_per_tick_ != 0) continue;
      tick();
      update_outputs(static_cast<std::int64_t>(cycle_ / cycles_per_tick_) * tick_length_ - block_start_);
    }
  }

  void tick() {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Comparing with >= makes a period lowered below the running count take effect at the next
      // tick.
      if (++tone_count_[channel] >= period_of(2 * channel, 0x0F)) {
        tone_count_[channel] = 0;
        tone_high_[channel] = !tone_high_[channel];
      }
    }
    if (++noise_count_ >= 2 * (registers_[6] == 0 ? 1u : registers_[6])) {
      noise_count_ = 0;
      // A 17-bit shift register: bits 0 and 3 are XORed into bit 16. It must start nonzero, or it
      // would stay at 0.
      noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 3)) & 1u) << 16);
    }
    // 32 steps of one period or 16 steps of two: a ramp lasts equally many ticks on both kinds.
    if (++envelope_count_ >= (ym_ ? 1u : 2u) * period_of(11, 0xFF)) {
      envelope_count_ = 0;
      step_envelope();
    }
  }

  void restart_envelope() {
    envelope_count_ = 0;
    envelope_step_ = 0;
    attack_ = (registers_[13] & 4) != 0;
    holding_ = false;
    envelope_started_ = true;
  }

  void step_envelope() {
    if (holding_ || !envelope_started_) return;
    if (++envelope_step_ <= top()) return;
    const bool keep_on = (registers_[13] & 8) != 0, alternate = (registers_[13] & 2) != 0, hold = (registers_[13] & 1) != 0;
    if (!keep_on) {
      holding_ = true;
      held_level_ = 0;
    } else if (hold) {
      holding_ = true;
      // Shape 13 (attack, no alternate) holds at the top, shape 15 (both) at 0, and shape 11
      // (alternate alone) at the top.
      held_level_ = (attack_ != alternate) ? top() : 0;
    } else {
      envelope_step_ = 0;
      if (alternate) attack_ = !attack_;
    }
  }

  int envelope_level() const {
    if (!envelope_started_) return 0;
    if (holding_) return held_level_;
    return attack_ ? envelope_step_ : top() - envelope_step_;
  }

  float level_of(std::size_t channel) const {
    const std::uint8_t amplitude = registers_[8 + channel];
    // Mixer bits are active low. With tone and noise both off the gate stays open, so the channel
    // puts out its level constantly.
    const bool tone_on = !(registers_[7] >> channel & 1u), noise_on = !(registers_[7] >> (channel + 3) & 1u);
    const bool open = (tone_high_[channel] || !tone_on) && ((noise_ & 1u) || !noise_on);
    if (!open) return 0.0f;
    const auto envelope = static_cast<std::size_t>(envelope_level());
    const std::size_t fixed = amplitude & 0x0Fu;
    if (amplitude & 0x10) return ym_ ? ay::kYmLevels[envelope] : ay::kLevels[envelope];
    // A 4-bit level picks the odd entries of the 32-step table: 15 becomes 31.
    return ym_ ? ay::kYmLevels[2 * fixed + 1] : ay::kLevels[fixed];
  }

  void update_outputs(std::int64_t time) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const float level = level_of(channel);
      if (level == output_[channel]) continue;
      // The stage gets differences, so output_ must match the sum of the steps already sent.
      stage_.add_step(channel, time, level - output_[channel]);
      output_[channel] = level;
    }
  }

  // ym_ and cycles_per_tick_ must stay declared before tick_length_, whose initializer depends on
  // them.
  bool ym_;
  unsigned cycles_per_tick_;
  std::int64_t tick_length_;
  ay::OutputStage stage_;
  std::array<std::uint8_t, 16> registers_{};
  std::uint64_t cycle_ = 0;
  std::int64_t block_start_ = 0;
  std::array<unsigned, 3> tone_count_{};
  std::array<bool, 3> tone_high_{};
  unsigned noise_count_ = 0;
  std::uint32_t noise_ = 1;
  unsigned envelope_count_ = 0;
  int envelope_step_ = 0;
  bool attack_ = false, holding_ = false, envelope_started_ = false;
  int held_level_ = 0;
  std::array<float, 3> output_{};
};
