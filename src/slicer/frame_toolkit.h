#pragma once
// What every slicing walk shares, whatever its rule for where a frame ends:
// each chip's frame in progress and the writes its buffer could not hold,
// handing frames over to the consumer, a frame held back, the clock changes
// a source's walk tells of, and the walk itself (walk_source), ended with the
// rule's finish(). A boundary rule (wait_by_wait_rule.h,
// time_keeping_rule.h) is a walk handler built on FrameToolkit: it decides
// which frame a write goes to and when a frame is handed over.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "slicer/frame_consumer.h"
#include "vgm/commands.h"
#include "vgm/walk_source.h"

namespace slicing {

inline constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
// The most writes of a frame in progress held in memory, in bytes. A longer
// frame (only crafted files have one) is read again from the input when it
// closes, so that memory stays bounded whatever the input.
inline constexpr std::size_t kOpenFrameBytes = std::size_t{1} << 20;

// A period a grid of frames can be laid on.
inline bool accepts_boundaries(double frame_period) {
  return std::isfinite(frame_period) && frame_period > 0.0;
}

// The frame in progress of one chip: its writes gather in a buffer, and those
// that do not fit are read again from the input when the frame closes; the
// buffer then grows, up to kOpenFrameBytes, for the frames to come. Every
// write of the frame belongs to the frame it is handed over as. A clock
// change closes the buffer's room: it and what follows it in the frame are
// read again with the writes a full buffer could not hold, so that a frame
// of the AY-3-8910's, which has none, is walked as it always was.
struct OpenFrame {
  static constexpr std::size_t kFirstCapacity = std::size_t{4} << 10;
  static_assert(kFirstCapacity >= kFrameReadAhead);

  // Zeroed, so that a consumer reading ahead of a short frame reads defined bytes.
  std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[kFirstCapacity]()};
  std::uint8_t* next = buffer.get();
  std::uint8_t* end = buffer.get() + kFirstCapacity;  // the buffer's end, or where a clock change closed it
  std::uint64_t first_unheld = kNoPosition;  // the first write or clock change not held, if any
  std::uint32_t closed_room = 0;             // bytes: the room a clock change closed
  // The chip's clock index at first_unheld, for the second look to tell the
  // clock changes past it as the first did.
  std::uint8_t clock_at_unheld = 0;
  // Handed over even without writes: frame 0, which is open for both chips
  // from the start, so that each chip's stream begins with frame 0, anchored
  // at the start of the music; and a frame that holds a clock change, which
  // its consumer must hear of, as it would of the prescaler write it stands for.
  bool kept_without_writes = true;

  // A frame with unheld writes has a full buffer, so it is counted by its held ones.
  bool has_record() const { return kept_without_writes || next != buffer.get(); }
  bool has_writes() const { return next != buffer.get() || first_unheld != kNoPosition; }
  std::span<const std::uint8_t> held() const {
    return {buffer.get(), static_cast<std::size_t>(next - buffer.get())};
  }
  std::span<std::uint8_t> whole_buffer() {
    return {buffer.get(), static_cast<std::size_t>(end - buffer.get()) + closed_room};
  }
  // A write the buffer has room for.
  [[gnu::always_inline]] void put(std::uint8_t register_byte, std::uint8_t value) {
    next[0] = vgm::ay_register(register_byte);
    next[1] = value;
    next += 2;
  }
  // At a clock change, which is read again with what follows it.
  void close_room() {
    closed_room += static_cast<std::uint32_t>(end - next);
    end = next;
    kept_without_writes = true;
  }
  void reset() {
    next = buffer.get();
    kept_without_writes = false;
  }
  // After the writes past first_unheld are read again: the room a clock
  // change closed is given back, and after a frame that outgrew the buffer,
  // the buffer is twice as large for the frames to come.
  [[gnu::noinline]] void grow() {
    first_unheld = kNoPosition;
    const bool outgrown = closed_room == 0;
    end += closed_room;
    closed_room = 0;
    const std::size_t capacity = whole_buffer().size();
    if (!outgrown || capacity == kOpenFrameBytes) return;
    buffer.reset(new std::uint8_t[capacity * 2]());
    end = buffer.get() + capacity * 2;
  }
};

// A frame left while a later one may still take its place: handed over
// before the chip's next frame, or as the rule decides at the end. Its buffer
// changes places with the open frame's, which is reset before use.
struct HeldFrame {
  OpenFrame frame;
  std::int64_t index = -1;  // -1: none
  std::uint64_t end = 0;    // where its writes end in the input

  bool holds() const { return index >= 0; }
};

// The clock changes among writes handed over next, for a consumer that takes them.
template <typename Consumer>
void pass_clock_changes(Consumer& consumer, std::size_t chip, std::span<const ClockChangeAt> changes) {
  if constexpr (requires { consumer.take_clock_changes(chip, changes); }) {
    if (!changes.empty()) [[unlikely]] {
      consumer.take_clock_changes(chip, changes);
    }
  }
}

// Collects one chip's writes and clock changes from a stretch of the input
// and hands them over a buffer at a time, a change taking a write's room.
template <typename Consumer>
class UnheldWrites {
 public:
  UnheldWrites(Consumer& consumer, std::size_t chip, std::span<std::uint8_t> buffer)
      : consumer_(consumer), chip_(chip), buffer_(buffer) {}

  bool ay_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    if (vgm::ay_chip(register_byte) != chip_) return true;
    if (full()) hand_over();
    buffer_[used_++] = vgm::ay_register(register_byte);
    buffer_[used_++] = value;
    return true;
  }
  // The slicing walk has told the consumer of the change already.
  template <typename Periods>
  void clock_change(std::uint64_t /*pos*/, std::size_t chip, std::uint8_t clock, const Periods& /*periods*/) {
    if (chip != chip_) return;
    if (full()) hand_over();
    clock_changes_.push_back({static_cast<std::uint32_t>(used_), clock});
  }
  // Waits mean nothing here: the slicing walk has placed the frame already.
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }

  void hand_over() {
    pass_clock_changes(consumer_, chip_, clock_changes_);
    consumer_.take_more_writes(chip_, buffer_.first(used_));
    used_ = 0;
    clock_changes_.clear();
  }

 private:
  bool full() const { return used_ + 2 * clock_changes_.size() == buffer_.size(); }

  Consumer& consumer_;
  std::size_t chip_;
  std::span<std::uint8_t> buffer_;  // an even number of bytes
  std::size_t used_ = 0;
  std::vector<ClockChangeAt> clock_changes_;
};

// The part of a slicing walk's handler that every boundary rule shares.
// Consumer is FrameConsumer, or a final class derived from it, whose calls
// then need no virtual dispatch.
template <typename Consumer>
class FrameToolkit {
 public:
  FrameToolkit(const ConversionState& state, Consumer& consumer)
      : state_(state), consumer_(consumer), clocks_(state.source.start_clock) {}

 protected:
  // The consumer hears of a chip's clock change as the walk meets it
  // (vgm/ssg_writes.h), before the frame that holds it, and then of the
  // change again among that frame's writes (take_clock_changes).
  template <typename Periods>
  void tell_clock_change(std::size_t chip, std::uint8_t clock, const Periods& periods) {
    if constexpr (requires { consumer_.clock_change(chip, clock, periods); }) {
      consumer_.clock_change(chip, clock, periods);
    }
  }
  // A clock change at pos, in frame, where a write of the chip's would go:
  // it is read again with the rest of the frame when the frame is handed
  // over (UnheldWrites), and then reaches the consumer at its place among
  // the writes. The chip's writes past it sound at clock.
  void place_clock_change(OpenFrame& frame, std::uint64_t pos, std::size_t chip, std::uint8_t clock) {
    remember_unheld(frame, pos, chip);
    frame.close_room();
    clocks_[chip] = clock;
  }

  // A write at pos that the frame's full buffer cannot hold, or a clock
  // change: the first such is remembered, to be read again when the frame
  // is handed over, with the chip's clock before it.
  void remember_unheld(OpenFrame& frame, std::uint64_t pos, std::size_t chip) const {
    if (frame.first_unheld != kNoPosition) return;
    frame.first_unheld = pos;
    frame.clock_at_unheld = clocks_[chip];
  }

  // The frame's writes as frame `index`, then those it could not hold, up to
  // end_pos in the input.
  [[gnu::always_inline]] void hand_over(std::size_t chip, OpenFrame& frame, std::int32_t index, bool loop,
                                        std::uint64_t end_pos) {
    consumer_.take_frame(chip, {index, loop, frame.held()});
    pass_unheld(chip, frame, end_pos);
  }
  // The same as more writes of the frame handed over last.
  void hand_over_more(std::size_t chip, OpenFrame& frame, std::uint64_t end_pos) {
    consumer_.take_more_writes(chip, frame.held());
    pass_unheld(chip, frame, end_pos);
  }
  // A frame without writes, whose writes still point into a buffer: a
  // consumer may read kFrameReadAhead bytes there.
  void hand_over_empty(std::size_t chip, const OpenFrame& frame, std::int32_t index, bool loop) {
    const std::span<const std::uint8_t> none(frame.buffer.get(), std::size_t{0});
    consumer_.take_frame(chip, {index, loop, none});
  }

  // The open frame's buffer becomes the held one, and the held one's the open one.
  static void hold_back(OpenFrame& open, HeldFrame& held, std::int64_t index, std::uint64_t end_pos) {
    std::swap(open, held.frame);
    held.index = index;
    held.end = end_pos;
  }

  const ConversionState& state_;
  Consumer& consumer_;

 private:
  [[gnu::always_inline]] void pass_unheld(std::size_t chip, OpenFrame& frame, std::uint64_t end_pos) {
    if (frame.first_unheld != kNoPosition) [[unlikely]] {
      pass_unheld_writes(chip, frame, end_pos);
      frame.grow();
    }
  }

  // The writes and clock changes from the first that the frame did not hold
  // up to `to`: all of the chip's there belong to that frame. The walk has
  // passed this stretch before, so it holds no unrecognised opcode.
  [[gnu::noinline]] void pass_unheld_writes(std::size_t chip, OpenFrame& frame, std::uint64_t to) {
    UnheldWrites<Consumer> writes(consumer_, chip, frame.whole_buffer());
    const vgm::ResumeAt resume{chip, frame.clock_at_unheld};
    vgm::walk_source(state_, frame.first_unheld, to, writes, &resume);
    writes.hand_over();
  }

  // Each chip's clock index as the walk has told it so far.
  std::array<std::uint8_t, 2> clocks_;
};

// The slicing walk of any rule over the sound data, taking its writes from
// the source found (walk_source), through handler (the slicer, or a walk that
// wraps it); then the slicer's finish() for the frames still open. Returns
// where the walk stopped.
template <typename Handler, typename Slicer>
vgm::WalkStop walk_and_finish(const ConversionState& state, Handler& handler, Slicer& slicer) {
  const vgm::WalkStop stop = vgm::walk_source(state, state.data_pos, state.end_pos, handler);
  slicer.finish(stop.pos);
  return stop;
}

}  // namespace slicing
