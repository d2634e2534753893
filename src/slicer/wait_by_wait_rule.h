#pragma once
// The default boundary rule: frames cut wait by wait, a boundary accepted
// where the samples waited since the last one make whole frames of about
// frame_period; writes after the last accepted boundary belong to no frame.
// A walk handler on the shared frame toolkit (frame_toolkit.h), as a
// template over its consumer: instantiated where the consumer's final type is
// known, each frame reaches it without a virtual call.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "slicer/frame_toolkit.h"

namespace slicing {

// A boundary is accepted when the mean frame length it implies lies within
// this share of frame_period.
inline constexpr double kDeviationLimit = 0.3;
// The outcome of a boundary test depends only on the samples waited since the
// last accepted boundary, and music repeats the same few waits frame after
// frame (a whole frame, or a frame split around a mid-frame write): a small
// table of recent outcomes spares a rounding and two divisions per frame: the
// slicing of the 64 MB bench file takes 79 ms with it, 98 without (processor
// time, fastest of 15).
struct BoundaryOutcome {
  std::uint32_t samples = 0;
  std::int32_t frames = 0;
  bool accepted = false;
};

using RecentOutcomes = std::array<BoundaryOutcome, 8>;  // indexed by samples modulo 8

// Each entry starts with a sample count of another index, which no lookup
// can match before the entry is filled.
constexpr RecentOutcomes unfilled_outcomes() {
  RecentOutcomes outcomes{};
  for (std::uint32_t i = 0; i < outcomes.size(); ++i) outcomes[i].samples = i + 1;
  return outcomes;
}

// round(samples / frame_period) as a 32-bit count; the caller has checked
// frame_period, so only a count too large for 32 bits needs a limit.
inline std::int32_t frames_spanned(std::uint32_t samples, double frame_period) {
  const double f = std::round(samples / frame_period);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  return f >= static_cast<double>(kMax) ? kMax : static_cast<std::int32_t>(f);
}

inline bool within_deviation(std::uint32_t samples, std::int32_t frames, double frame_period) {
  const auto divisor = static_cast<std::uint32_t>(frames > 0 ? frames : 1);
  const double mean_frame = samples / divisor;  // whole samples: the remainder is dropped
  return std::abs(mean_frame - frame_period) / frame_period < kDeviationLimit;
}

inline BoundaryOutcome test_boundary(std::uint32_t samples, double frame_period) {
  const std::int32_t k = frames_spanned(samples, frame_period);
  return {samples, k, within_deviation(samples, k, frame_period)};
}

// The command handler of the walk that cuts frames wait by wait. Consumer is
// FrameConsumer, or a final class derived from it.
template <typename Consumer>
class WaitByWaitSlicer : public FrameToolkit<Consumer> {
  using Toolkit = FrameToolkit<Consumer>;

 public:
  WaitByWaitSlicer(const ConversionState& state, Consumer& consumer)
      : Toolkit(state, consumer), accepts_boundaries_(accepts_boundaries(state.frame_period)) {}

  // The walk splits at the loop point, so that no command needs to be compared with it.
  void pass_loop_point() { loop_seen_ = true; }

  // A write joins its chip's open frame; once the buffer is full, the frame
  // remembers where the writes it could not hold begin.
  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    const std::size_t chip = vgm::ay_chip(register_byte);
    OpenFrame& open = open_[chip];
    if (open.next == open.end) [[unlikely]] {
      this->remember_unheld(open, pos, chip);
      return true;
    }
    open.put(register_byte, value);
    return true;
  }
  // A clock change goes where a write would: its frame is handed over even
  // if it holds nothing else, as the prescaler write it stands for would be.
  template <typename Periods>
  void clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t clock, const Periods& periods) {
    this->tell_clock_change(chip, clock, periods);
    this->place_clock_change(open_[chip], pos, chip, clock);
  }
  bool wait(std::uint64_t pos, std::uint8_t /*opcode*/, std::uint32_t samples) {
    return samples == 0 || !accepts_boundaries_ || run_boundary_test(samples, pos);
  }
  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    pending_ += samples;  // never a boundary test on its own
    return true;
  }
  // The frame the chip's writes go into now: the one counted when they are handed over.
  std::int64_t frame_of_writes(std::size_t /*chip*/) const { return counter_; }

  // Writes after the last accepted boundary belong to no frame: the open
  // frames are dropped when the walk ends.
  static void finish(std::uint64_t /*stop_pos*/) {}

 private:
  const BoundaryOutcome& outcome_for(std::uint32_t samples) {
    BoundaryOutcome& outcome = recent_outcomes_[samples % recent_outcomes_.size()];
    if (outcome.samples != samples) outcome = test_boundary(samples, this->state_.frame_period);
    return outcome;
  }

  // False when the frame counter would pass the largest 32-bit index: the
  // walk ends there, as at the end of the data.
  [[gnu::always_inline]] bool run_boundary_test(std::uint32_t wait, std::uint64_t pos) {
    pending_ += wait;
    const BoundaryOutcome& outcome = outcome_for(pending_);
    if (!outcome.accepted) return true;
    pending_ = 0;
    close_open_frames(pos);
    if (counter_ > std::numeric_limits<std::int32_t>::max() - outcome.frames) return false;
    counter_ += outcome.frames;
    return true;
  }

  // The loop flag goes to the first record closed after the loop point, chip 0 first.
  void close_open_frames(std::uint64_t boundary_pos) {
    close_open_frame(0, boundary_pos);
    close_open_frame(1, boundary_pos);
  }
  [[gnu::always_inline]] void close_open_frame(std::size_t chip, std::uint64_t boundary_pos) {
    OpenFrame& open = open_[chip];
    if (!open.has_record()) return;
    this->hand_over(chip, open, counter_, loop_seen_, boundary_pos);
    open.reset();
    loop_seen_ = false;
  }

  bool accepts_boundaries_;
  bool loop_seen_ = false;     // passed the loop point, no record has taken it yet
  std::uint32_t pending_ = 0;  // samples since the last accepted boundary
  std::int32_t counter_ = 0;   // index of the current frame
  std::array<OpenFrame, 2> open_{};
  RecentOutcomes recent_outcomes_ = unfilled_outcomes();
};

}  // namespace slicing
