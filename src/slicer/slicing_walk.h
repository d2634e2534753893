#pragma once
// The slicing walk as a template over its consumer, for the code that knows
// the consumer's final type: instantiated there, each frame reaches the
// consumer without a virtual call.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "slicer/slicer.h"
#include "vgm/commands.h"
#include "vgm/ssg_writes.h"

namespace slicing {

inline constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
// A boundary is accepted when the mean frame length it implies lies within
// this share of frame_period.
inline constexpr double kDeviationLimit = 0.3;
// The most writes of a frame in progress held in memory, in bytes. A longer
// frame (only crafted files have one) is read again from the input when it
// closes, so that memory stays bounded whatever the input.
inline constexpr std::size_t kOpenFrameBytes = std::size_t{1} << 20;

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

inline bool accepts_boundaries(double frame_period) {
  return std::isfinite(frame_period) && frame_period > 0.0;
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

// The frame in progress of one chip: its writes gather in a buffer, and those
// that do not fit are read again from the input when the frame closes; the
// buffer then grows, up to kOpenFrameBytes, for the frames to come. Every
// write of the frame belongs to the current frame index, since the index
// moves on only after the open frames are closed.
struct OpenFrame {
  static constexpr std::size_t kFirstCapacity = std::size_t{4} << 10;
  static_assert(kFirstCapacity >= kFrameReadAhead);

  // Zeroed, so that a consumer reading ahead of a short frame reads defined bytes.
  std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[kFirstCapacity]()};
  std::uint8_t* next = buffer.get();
  std::uint8_t* end = buffer.get() + kFirstCapacity;
  std::uint64_t first_unheld = kNoPosition;  // the first write that did not fit, if any
  // Frame 0 is open for both chips from the start, writes or not, so that
  // each chip's stream begins with frame 0, anchored at the start of the music.
  bool anchor = true;

  // A frame with unheld writes has a full buffer, so it is counted by its held ones.
  bool has_record() const { return anchor || next != buffer.get(); }
  std::span<const std::uint8_t> held() const {
    return {buffer.get(), static_cast<std::size_t>(next - buffer.get())};
  }
  std::span<std::uint8_t> whole_buffer() { return {buffer.get(), static_cast<std::size_t>(end - buffer.get())}; }
  void reset() {
    next = buffer.get();
    anchor = false;
  }
  // After a frame that outgrew the buffer: twice as large for the frames to come.
  [[gnu::noinline]] void grow() {
    first_unheld = kNoPosition;
    const std::size_t capacity = whole_buffer().size();
    if (capacity == kOpenFrameBytes) return;
    buffer.reset(new std::uint8_t[capacity * 2]());
    end = buffer.get() + capacity * 2;
  }
};

// Collects one chip's writes from a stretch of the input and hands them over
// a buffer at a time.
template <typename Consumer>
class UnheldWrites {
 public:
  UnheldWrites(Consumer& consumer, std::size_t chip, std::span<std::uint8_t> buffer)
      : consumer_(consumer), chip_(chip), buffer_(buffer) {}

  bool ay_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    if (vgm::ay_chip(register_byte) != chip_) return true;
    if (used_ == buffer_.size()) hand_over();
    buffer_[used_++] = vgm::ay_register(register_byte);
    buffer_[used_++] = value;
    return true;
  }
  // Waits mean nothing here: the slicing walk has placed the frame already.
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }

  void hand_over() {
    consumer_.take_more_writes(chip_, buffer_.first(used_));
    used_ = 0;
  }

 private:
  Consumer& consumer_;
  std::size_t chip_;
  std::span<std::uint8_t> buffer_;  // an even number of bytes
  std::size_t used_ = 0;
};

// A slicer's second look at a stretch it has passed, for the writes its
// buffer could not hold: from the SSG's commands when the walk takes those.
template <typename Writes>
void walk_writes_again(const ConversionState& state, std::uint64_t from, std::uint64_t to, Writes& writes) {
  const std::span<const std::uint8_t> bytes(state.file_bytes);
  const vgm::CommandSet set = vgm::command_set(state);
  if (state.ssg.kind != OpnKind::none) {
    vgm::SsgWrites ssg_writes(writes, state.ssg, {}, 0);
    vgm::walk_commands(set, bytes, from, to, ssg_writes);
  } else {
    vgm::walk_commands(set, bytes, from, to, writes);
  }
}

// The command handler of the slicing walk. Consumer is FrameConsumer, or a
// final class derived from it, whose calls then need no virtual dispatch.
template <typename Consumer>
class Slicer {
 public:
  Slicer(const ConversionState& state, Consumer& consumer)
      : state_(state),
        consumer_(consumer),
        accepts_boundaries_(accepts_boundaries(state.frame_period)) {}

  // The walk splits at the loop point, so that no command needs to be compared with it.
  void pass_loop_point() { loop_seen_ = true; }
  // An SSG's clock changes: the consumer is told before the frame that holds the change.
  void clock_change() {
    if constexpr (requires { consumer_.clock_change(); }) consumer_.clock_change();
  }

  // A write joins its chip's open frame; once the buffer is full, the frame
  // remembers where the writes it could not hold begin.
  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    OpenFrame& open = open_[vgm::ay_chip(register_byte)];
    if (open.next == open.end) [[unlikely]] {
      if (open.first_unheld == kNoPosition) open.first_unheld = pos;
      return true;
    }
    open.next[0] = vgm::ay_register(register_byte);
    open.next[1] = value;
    open.next += 2;
    return true;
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

 private:
  const BoundaryOutcome& outcome_for(std::uint32_t samples) {
    BoundaryOutcome& outcome = recent_outcomes_[samples % recent_outcomes_.size()];
    if (outcome.samples != samples) outcome = test_boundary(samples, state_.frame_period);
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
    consumer_.take_frame(chip, {counter_, loop_seen_, open.held()});
    if (open.first_unheld != kNoPosition) [[unlikely]] {
      pass_unheld_writes(chip, open.first_unheld, boundary_pos);
      open.grow();
    }
    open.reset();
    loop_seen_ = false;
  }

  // The writes from `from` up to `to` that did not fit the buffer. The walk
  // has passed this stretch before, so it holds no unrecognised opcode.
  [[gnu::noinline]] void pass_unheld_writes(std::size_t chip, std::uint64_t from, std::uint64_t to) {
    UnheldWrites<Consumer> writes(consumer_, chip, open_[chip].whole_buffer());
    walk_writes_again(state_, from, to, writes);
    writes.hand_over();
  }

  const ConversionState& state_;
  Consumer& consumer_;
  bool accepts_boundaries_;
  bool loop_seen_ = false;     // passed the loop point, no record has taken it yet
  std::uint32_t pending_ = 0;  // samples since the last accepted boundary
  std::int32_t counter_ = 0;   // index of the current frame
  std::array<OpenFrame, 2> open_{};
  RecentOutcomes recent_outcomes_ = unfilled_outcomes();
};

// The walk over the sound data, split at the loop point when a command may
// start there: the walk passes it only when a command starts exactly there.
// Handler is a walk handler with pass_loop_point().
template <vgm::CommandSet kSet, typename Handler>
vgm::WalkStop walk_split_at_loop_point(const ConversionState& state, Handler& slicer) {
  const std::span<const std::uint8_t> bytes(state.file_bytes);
  const std::uint64_t loop_pos = state.loop_pos;  // 0: no loop point
  if (loop_pos == 0 || loop_pos < state.data_pos || loop_pos >= std::min<std::uint64_t>(state.end_pos, bytes.size())) {
    return vgm::walk_commands<kSet>(bytes, state.data_pos, state.end_pos, slicer);
  }
  const vgm::WalkStop before = vgm::walk_commands<kSet>(bytes, state.data_pos, loop_pos, slicer);
  if (before.end != vgm::WalkEnd::limit) return before;
  if (before.pos == loop_pos) slicer.pass_loop_point();
  return vgm::walk_commands<kSet>(bytes, before.pos, state.end_pos, slicer);
}

template <typename Handler>
vgm::WalkStop walk_split_at_loop_point(const ConversionState& state, Handler& slicer) {
  if (vgm::command_set(state) == vgm::CommandSet::whole) {
    return walk_split_at_loop_point<vgm::CommandSet::whole>(state, slicer);
  }
  return walk_split_at_loop_point<vgm::CommandSet::specified>(state, slicer);
}

// The slicing walk of either mode over the sound data, taking its writes
// from the AY-3-8910's commands or from the SSG's (state.ssg).
template <typename Handler>
vgm::WalkStop walk_with_loop_point(const ConversionState& state, Handler& slicer) {
  if (state.ssg.kind != OpnKind::none) {
    vgm::SsgWrites ssg_writes(slicer, state.ssg, std::span<const std::uint8_t>(state.file_bytes), state.data_pos);
    return walk_split_at_loop_point(state, ssg_writes);
  }
  return walk_split_at_loop_point(state, slicer);
}

}  // namespace slicing

// Second walk over the commands into consumer, a FrameConsumer or a final
// class derived from it. Returns where the walk stopped.
template <FrameSink Consumer>
vgm::WalkStop slice_into(const ConversionState& state, Consumer& consumer) {
  slicing::Slicer<Consumer> slicer(state, consumer);
  // Writes after the last accepted boundary belong to no frame: the open
  // frames are dropped when the walk ends.
  return slicing::walk_with_loop_point(state, slicer);
}
