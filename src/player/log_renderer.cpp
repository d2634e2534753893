/*
 * Places each write on an output sample and renders the stretches between writes. seek rebuilds
 * the chips by replaying the writes up to the wanted position, and render goes on from there,
 * applying the writes due before each stretch. next_ and position_ carry the state between calls,
 * and both loops over the writes rely on their time order.
 */
#include "player/log_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/sample_rate.h"

namespace player {

// settings_ must stay declared before bank_ and end_, which are initialised from it.
LogRenderer::LogRenderer(std::vector<TimedWrite> writes, std::uint64_t length, std::size_t chips,
                         const RenderSettings& settings)
    : writes_(std::move(writes)), settings_(sanitized(settings)), bank_(chips, settings_), end_(output_sample(length)) {
  seek(0.0);
}

std::uint64_t LogRenderer::output_sample(std::uint64_t log_time) const {
  // Rounded from the start of the log, so errors do not add up: at 48000 Hz, log time 100 gives
  // 108.84, sample 109.
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(log_time) * settings_.audio_rate / kVgmSampleRate));
}

void LogRenderer::seek(double seconds) {
  // Clamped as a double: a moment past the end (or not a number) converts safely.
  const double wanted = seconds > 0.0 ? std::min(seconds * settings_.audio_rate, static_cast<double>(end_)) : 0.0;
  position_ = static_cast<std::uint64_t>(wanted);
  bank_.reset();
  // Each chip's time passes unheard from one of its writes to the next: a
  // seek costs the writes, not the samples.
  std::array<std::uint64_t, 2> unheard_from{};
  for (next_ = 0; next_ < writes_.size(); ++next_) {
    const TimedWrite& write = writes_[next_];
    const std::uint64_t at = output_sample(write.time);
    if (at > position_) break;
    if (write.chip >= bank_.size()) continue;
    // The chip runs up to this sample on its old registers before the write changes them.
    bank_.chip(write.chip).pass_unheard(at - unheard_from[write.chip]);
    unheard_from[write.chip] = at;
    bank_.chip(write.chip).write(write.reg, write.value);
  }
  for (std::size_t chip = 0; chip < bank_.size(); ++chip) bank_.chip(chip).pass_unheard(position_ - unheard_from[chip]);
}

void LogRenderer::apply_writes_due() {
  for (; next_ < writes_.size() && output_sample(writes_[next_].time) <= position_; ++next_) {
    const TimedWrite& write = writes_[next_];
    if (write.chip < bank_.size()) bank_.chip(write.chip).write(write.reg, write.value);
  }
}

std::size_t LogRenderer::render(std::span<std::int16_t> interleaved_stereo) {
  const std::size_t wanted = interleaved_stereo.size() / 2;
  std::size_t done = 0;
  while (done < wanted && position_ < end_) {
    apply_writes_due();
    std::uint64_t until = end_;
    if (next_ < writes_.size()) until = std::min(until, output_sample(writes_[next_].time));
    // The writes due are already applied, so the next one lies past position_ and count is at
    // least 1: at position 100 with a write at 130, at most 30 frames.
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>({until - position_, wanted - done, ChipBank::kMostFrames}));
    bank_.render(interleaved_stereo.subspan(2 * done, 2 * count));
    position_ += count;
    done += count;
  }
  return done;
}

double LogRenderer::position_seconds() const { return static_cast<double>(position_) / settings_.audio_rate; }

}  // namespace player
