#include "ay/chip.h"

#include <algorithm>

#include "ay/levels.h"

namespace ay {

namespace {

constexpr std::uint8_t kMixer = 7;
constexpr std::uint8_t kFirstAmplitude = 8;
constexpr std::uint8_t kEnvelopeShape = 13;
constexpr std::uint8_t kUsesEnvelope = 0x10;

// Settings outside these ranges are taken as their nearest bound, which keeps
// every product of ticks and tick lengths far inside 64 bits.
constexpr std::uint32_t kMinClock = 10'000, kMaxClock = 100'000'000;
constexpr std::uint32_t kMinRate = 8'000, kMaxRate = 384'000;

bool is_ym(const ChipSettings& settings) { return settings.kind == ChipKind::ym2149; }

SampleTime tick_length(const ChipSettings& settings) {
  const std::uint64_t clock = std::clamp(settings.clock_hz, kMinClock, kMaxClock);
  const std::uint64_t rate = std::clamp(settings.sample_rate, kMinRate, kMaxRate);
  // A tick is 8 cycles of the chip's clock, which pin 26 low makes half the input clock.
  const std::uint64_t input_cycles = is_ym(settings) && settings.pin26_low ? 16 : 8;
  // In output samples, rounded: off by at most 2^-33 sample a tick.
  return static_cast<SampleTime>(((input_cycles * rate << kSampleTimeFractionBits) + clock / 2) / clock);
}

std::uint32_t at_least_one(std::uint32_t period) { return std::max(period, 1u); }

}  // namespace

Chip::Chip(const ChipSettings& settings)
    : tick_length_(tick_length(settings)),
      envelope_(is_ym(settings) ? Envelope::kYmStepsPerRamp : Envelope::kAyStepsPerRamp),
      envelope_ticks_per_period_(is_ym(settings) ? 1 : 2),
      envelope_levels_(is_ym(settings) ? kYmLevels.data() : kLevels.data()),
      fixed_levels_(is_ym(settings) ? kYmFixedLevels.data() : kLevels.data()),
      output_stage_(std::clamp(settings.sample_rate, kMinRate, kMaxRate)) {
  update_activity();  // nothing runs until a write lets it be heard
}

void Chip::write(std::uint8_t reg, std::uint8_t value) {
  if (reg >= registers_.size()) return;
  catch_up();
  registers_[reg] = value & kRegisterMasks[reg];
  apply_register(reg);
  update_channel_setup();
  update_activity();
  if (!unheard_) update_outputs(0);  // a write lands where the last render_add stopped
}

void Chip::set_muted(int channel, bool muted) {
  if (channel < 0 || channel >= 3) return;
  catch_up();
  muted_[static_cast<std::size_t>(channel)] = muted;
  update_channel_setup();
  update_activity();
  if (!unheard_) update_outputs(0);
}

void Chip::pass_unheard(std::uint64_t samples) {
  if (samples == 0) return;
  catch_up();
  running_ = 0;  // every counter parked: catch_up counts their firings
  // In pieces that keep every product of ticks and tick lengths inside 64 bits.
  constexpr std::uint64_t kPiece = std::uint64_t{1} << 24;
  for (std::uint64_t left = samples; left > 0;) {
    const std::uint64_t piece = std::min(left, kPiece);
    const SampleTime end = static_cast<SampleTime>(piece) << kSampleTimeFractionBits;
    skip_quiet_ticks(end);
    now_ -= end;
    catch_up();
    left -= piece;
  }
  update_activity();
  unheard_ = true;  // the outputs follow at the next render, once for all that passed
}

void Chip::apply_register(std::uint8_t reg) {
  const auto pair_value = [this](std::size_t low) {
    return static_cast<std::uint32_t>(registers_[low] | registers_[low + 1] << 8);
  };
  if (reg < 6) {
    const std::size_t channel = reg / 2u;
    set_period(channel, at_least_one(pair_value(channel * 2)));
  } else if (reg == 6) {
    set_period(kNoise, 2 * at_least_one(registers_[6]));
  } else if (reg == 11 || reg == 12) {
    set_period(kEnvelope, envelope_ticks_per_period_ * at_least_one(pair_value(11)));
  } else if (reg == kEnvelopeShape) {
    envelope_.restart(registers_[kEnvelopeShape]);
    counters_[kEnvelope].last = tick_;
  }
}

// A counter counts up to its period; one already past a new, shorter period
// fires on the next tick.
void Chip::set_period(std::size_t counter, std::uint32_t ticks) {
  Counter& c = counters_[counter];
  c.period = ticks;
  if (tick_ - c.last >= ticks) c.last = tick_ - ticks + 1;
}

void Chip::update_channel_setup() {
  tone_off_ = registers_[kMixer] & 7u;
  noise_off_ = (registers_[kMixer] >> 3) & 7u;
  follows_envelope_ = 0;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const std::uint8_t amplitude = muted_[channel] ? 0 : registers_[kFirstAmplitude + channel];
    if (amplitude & kUsesEnvelope) follows_envelope_ |= 1u << channel;
    fixed_level_[channel] = (amplitude & kUsesEnvelope) ? 0.0f : fixed_levels_[amplitude & 0x0Fu];
  }
}

// Which counters the sound depends on: a channel's tone, the noise and the
// envelope, each if some channel that can sound takes it.
void Chip::update_activity() {
  unsigned running = 0;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const unsigned bit = 1u << channel;
    if (fixed_level_[channel] == 0.0f && !(follows_envelope_ & bit)) continue;
    if (!(tone_off_ & bit)) running |= bit;
    if (!(noise_off_ & bit)) running |= 1u << kNoise;
  }
  if (follows_envelope_ && !envelope_.holding()) running |= 1u << kEnvelope;
  running_ = running;
  for (std::size_t g = 0; g < kCounters; ++g) {
    due_[g] = (running & (1u << g)) ? counters_[g].last + counters_[g].period : kNever;
  }
  if (running & (1u << kNoise)) schedule_noise();
}

// The noise's next event is the shift that changes its output, up to 16
// shifts ahead; the shifts between, which the sound cannot tell, happen there.
void Chip::schedule_noise() {
  noise_run_ = noise_.shifts_until_change();
  due_[kNoise] = counters_[kNoise].last + static_cast<std::int64_t>(noise_run_) * counters_[kNoise].period;
}

void Chip::fire(std::size_t counter, std::uint64_t times) {
  if (counter < 3) {
    tone_high_ ^= static_cast<unsigned>(times & 1) << counter;
  } else if (counter == kNoise) {
    if (times == 1) noise_.shift(); else noise_.advance(times);
  } else {
    envelope_.advance(times);
  }
}

// Parked counters went on counting while nothing could hear them, and a
// running noise has shifts pending: bring them to tick_ as if they had run.
void Chip::catch_up() {
  for (std::size_t g = 0; g < kCounters; ++g) {
    if ((running_ & (1u << g)) && g != kNoise) continue;
    Counter& c = counters_[g];
    const auto firings = static_cast<std::uint64_t>(tick_ - c.last) / c.period;
    if (firings == 0) continue;
    c.last += static_cast<std::int64_t>(firings * c.period);
    fire(g, firings);
  }
}

// Mixer, per channel: (tone or tone off) and (noise or noise off) lets the level through.
void Chip::update_outputs(SampleTime time) {
  const unsigned open = (tone_high_ | tone_off_) & (noise_.output() ? 7u : noise_off_);
  const float envelope_level = envelope_levels_[envelope_.level()];
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const unsigned bit = 1u << channel;
    const float level = !(open & bit) ? 0.0f : (follows_envelope_ & bit) ? envelope_level : fixed_level_[channel];
    if (level == output_[channel]) continue;
    output_stage_.add_step(channel, time, level - output_[channel]);
    output_[channel] = level;
  }
}

// Every firing of a running counter before `end`, in order; the outputs
// change only there.
void Chip::run_until(SampleTime end) {
  for (;;) {
    const std::int64_t next = std::min({due_[0], due_[1], due_[2], due_[3], due_[4]});
    if (next == kNever) break;
    const SampleTime when = now_ + (next - tick_) * tick_length_;
    if (when >= end) break;
    tick_ = next;
    now_ = when;
    if (fire_due(next)) update_outputs(when);
  }
  skip_quiet_ticks(end);
}

// Fires the counters due at `tick`; true if an output may have changed.
bool Chip::fire_due(std::int64_t tick) {
  const bool tones = fire_due_tones(tick);
  const bool noise = due_[kNoise] == tick && fire_noise(tick);
  const bool envelope = due_[kEnvelope] == tick && fire_envelope(tick);
  return tones || noise || envelope;
}

bool Chip::fire_due_tones(std::int64_t tick) {
  bool fired = false;
  for (std::size_t g = 0; g < 3; ++g) {
    if (due_[g] != tick) continue;
    counters_[g].last = tick;
    due_[g] = tick + counters_[g].period;
    tone_high_ ^= 1u << g;
    fired = true;
  }
  return fired;
}

bool Chip::fire_noise(std::int64_t tick) {
  counters_[kNoise].last = tick;
  const bool before = noise_.output();
  for (unsigned shift = 0; shift < noise_run_; ++shift) noise_.shift();
  schedule_noise();
  return noise_.output() != before;
}

bool Chip::fire_envelope(std::int64_t tick) {
  counters_[kEnvelope].last = tick;
  envelope_.step();
  due_[kEnvelope] = envelope_.holding() ? kNever : tick + counters_[kEnvelope].period;
  return true;
}

// The ticks left before `end` change no output: only the clock moves.
void Chip::skip_quiet_ticks(SampleTime end) {
  if (end <= now_) return;
  const std::int64_t ticks = (end - 1 - now_) / tick_length_;
  tick_ += ticks;
  now_ += ticks * tick_length_;
}

void Chip::render_add(std::span<float> interleaved_stereo, const std::array<float, 3>& left_gain,
                      const std::array<float, 3>& right_gain) {
  if (unheard_) {
    unheard_ = false;
    update_outputs(0);
  }
  std::size_t done = 0;
  const std::size_t frames = interleaved_stereo.size() / 2;
  while (done < frames) {
    const std::size_t count = std::min(StepBuffer::kCapacity, frames - done);
    const SampleTime end = static_cast<SampleTime>(count) << kSampleTimeFractionBits;
    run_until(end);
    output_stage_.mix_into(interleaved_stereo.subspan(2 * done, 2 * count), left_gain, right_gain);
    now_ -= end;
    done += count;
  }
}

}  // namespace ay
