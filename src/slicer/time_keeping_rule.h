#pragma once
// The keep-time boundary rule: each write goes to the frame that holds its
// time on a fixed grid of frame_period samples, its phase the first tick's
// (found by the timing stage, in the state), so that no rounding adds up from
// one boundary to the next, and the frames run on to the end of the log. In a
// looping log the frames end so that each pass of the loop lasts as long as
// the log's. A walk handler on the shared frame toolkit (frame_toolkit.h).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "estimate/tick_rule.h"
#include "slicer/frame_toolkit.h"

namespace keeping_time {

inline constexpr std::int64_t kLastFrame = std::numeric_limits<std::int32_t>::max();

// Frame n holds the log times from edge(n - 1) up to edge(n), where
// edge(n) = origin + (n + 1/2) * period: the boundaries lie half-way between
// the nominal tick times, the first tick's time giving their phase, so that a
// tick a tenth of a period early or late stays in its own frame. The origin
// is the first tick moved by whole periods into (-period / 2, period / 2], so
// that every time lands less than a frame from its frame's start, n * period.
class FrameGrid {
 public:
  FrameGrid(double period, std::uint64_t first_tick) : period_(period) {
    const double tick = static_cast<double>(first_tick);
    origin_ = tick - period * std::ceil(tick / period - 0.5);
  }

  double edge(std::int64_t frame) const { return origin_ + (static_cast<double>(frame) + 0.5) * period_; }

  // The frame holding time, kLastFrame + 1 past the last one. Rounded from a
  // division, then checked against the edges, which alone decide.
  std::int64_t frame_of(double time) const {
    const double guess = std::floor((time - origin_) / period_ + 0.5);
    std::int64_t frame = guess > 0.0 ? static_cast<std::int64_t>(std::min(guess, static_cast<double>(kLastFrame))) : 0;
    while (frame <= kLastFrame && time >= edge(frame)) ++frame;
    while (frame > 0 && time < edge(frame - 1)) --frame;
    return frame;
  }

 private:
  double period_;
  double origin_ = 0.0;
};

// One chip's frame in progress. Frame 0 is open from the start, writes or
// not, so that each chip's stream begins with frame 0.
struct ChipFrame {
  slicing::OpenFrame open;
  // Where a write must stop and look: the end of the buffer, or the next
  // write's place while the open frame lies behind the current one, so that
  // the common write needs no other test than the buffer's.
  std::uint8_t* stop = open.end;
  std::int64_t frame = 0;
  std::int64_t last_handed = -1;  // the frame last handed over
  std::int64_t last_write = 0;    // samples: the time of the chip's last write
  // A frame left while the log could still end so soon that the loop's
  // length makes an earlier frame the PSG's last: handed over before the
  // chip's next frame, or into the last frame at the end.
  slicing::HeldFrame held;
};

// The command handler of the walk; finish() hands over the frames still
// open once the walk has ended. Consumer is FrameConsumer or a final class
// derived from it.
template <typename Consumer>
class TimeKeepingSlicer : public slicing::FrameToolkit<Consumer> {
  using Toolkit = slicing::FrameToolkit<Consumer>;

 public:
  TimeKeepingSlicer(const ConversionState& state, Consumer& consumer)
      : Toolkit(state, consumer),
        period_(state.frame_period),
        usable_(slicing::accepts_boundaries(period_)),
        grid_(usable_ ? period_ : 1.0, usable_ ? state.first_tick : 0),
        // A wait shorter than any tick (and than a quarter frame) does not
        // part the writes around it: a tone's two period bytes written a few
        // samples apart across a frame's edge stay in the first one's frame.
        burst_window_(std::min(static_cast<double>(kTickThreshold), period_ / 4)),
        // Without a usable period nothing is placed: every write stays in frame 0, never handed over.
        next_edge_(usable_ ? first_sample_at(grid_.edge(0)) : std::numeric_limits<std::int64_t>::max()) {}

  // The loop mark goes to the frame that holds the loop point's time.
  void pass_loop_point() {
    loop_frame_ = current_frame_;
    loop_time_ = time_;
  }

  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    const std::size_t chip = vgm::ay_chip(register_byte);
    ChipFrame& open = chips_[chip];
    if (open.open.next == open.stop && !make_room(chip, pos)) [[unlikely]] {
      return true;
    }
    open.open.put(register_byte, value);
    open.last_write = time_;
    return true;
  }
  // A clock change is placed as the prescaler write it stands for: it may
  // open the current frame, continue a burst, and sets the time of the
  // chip's last write. It closes the frame's room, so that the writes after
  // it in the frame are read again with it.
  template <typename Periods>
  void clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t clock, const Periods& periods) {
    this->tell_clock_change(chip, clock, periods);
    ChipFrame& open = chips_[chip];
    const bool room = open.open.next != open.stop || make_room(chip, pos);
    this->place_clock_change(open.open, pos, chip, clock);
    open.stop = open.open.end;
    if (room) open.last_write = time_;
  }
  bool wait(std::uint64_t pos, std::uint8_t /*opcode*/, std::uint32_t samples) { return advance(pos, samples); }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) { return advance(pos, samples); }
  // The frame the chip's writes go into now, until it is handed over.
  std::int64_t frame_of_writes(std::size_t chip) const { return chips_[chip].frame; }

  // After the walk, which stopped at stop_pos: each chip's open frame, the
  // loop frame when no write reached it, and an empty frame at the PSG's
  // last frame. Both chips end at the same frame.
  void finish(std::uint64_t stop_pos) {
    if (!usable_) return;
    if (loop_frame_ >= 0) {
      finish_loop(stop_pos);
      return;
    }
    // Without a loop, the last frame is the one before the frame of the
    // log's end, or the frame of the last write, so that the PSG lasts as
    // long as the log.
    for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
      hand_over(chip, chips_[chip].open, chips_[chip].frame, stop_pos);
      hand_over_loop_frame_before(chip, loop_frame_ + 1);
    }
    std::int64_t last = std::max({current_frame_ - 1, chips_[0].last_handed, chips_[1].last_handed});
    last = std::min(last, kLastFrame);
    for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
      if (last > chips_[chip].last_handed) hand_over_empty(chip, last, false);
    }
  }

 private:
  // A looping log's PSG ends round(loop length / period) frames after its
  // loop mark, at least one: each pass then lasts as long as the log's loop,
  // to half a frame. The writes of later frames, those at the log's very end
  // among them, go into that last frame.
  void finish_loop(std::uint64_t stop_pos) {
    const std::int64_t last = std::max({last_frame_at(time_), chips_[0].last_handed, chips_[1].last_handed});
    for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
      ChipFrame& open = chips_[chip];
      if (open.held.holds()) hand_over(chip, open.held.frame, std::min(open.held.index, last), open.held.end);
      hand_over(chip, open.open, std::min(open.frame, last), stop_pos);
      hand_over_loop_frame_before(chip, loop_frame_ + 1);
      if (last > open.last_handed) hand_over_empty(chip, last, last == loop_frame_);
    }
  }

  // The PSG's last frame if the log ended at `end` (samples), once the loop
  // point is passed: round(loop length / period) frames, halves away from
  // zero, at least one. Rounded by truncation, without a call: below 2^52,
  // loop / period - 1/2 is exact, and truncates as it floors.
  std::int64_t last_frame_at(std::int64_t end) const {
    const double loop = std::min(static_cast<double>(end - loop_time_) / period_, static_cast<double>(kLastFrame));
    const std::int64_t frames = loop < 1.5 ? 1 : static_cast<std::int64_t>(loop - 0.5) + 1;
    return std::min(loop_frame_ + frames - 1, kLastFrame);
  }

  // Whether the log may still end so soon that frame lies past the PSG's
  // last. A frame is left at its edge or later, and the PSG's last frame
  // reaches it at most half a frame after that edge: by the chip's next
  // frame's edge, a frame held back is safe to hand over.
  bool may_lie_past_the_end(std::int64_t frame) const { return frame > last_frame_now_; }

  // False when the frame index would pass the largest 32-bit one: the walk ends there.
  bool advance(std::uint64_t pos, std::uint32_t samples) {
    time_ += samples;
    if (time_ < next_edge_) return true;
    return cross_edges(pos, samples);
  }

  // Each chip's open frame is left at the wait that passes its edge, unless
  // the wait is too short to end a burst of writes: that frame stays open for
  // the chip's next write to decide.
  [[gnu::noinline]] bool cross_edges(std::uint64_t pos, std::uint32_t samples) {
    const double now = static_cast<double>(time_);
    ++current_frame_;  // most often one frame further
    if (now >= grid_.edge(current_frame_)) current_frame_ = grid_.frame_of(now);
    next_edge_ = first_sample_at(grid_.edge(current_frame_));
    if (loop_frame_ >= 0) last_frame_now_ = last_frame_at(time_);
    for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
      ChipFrame& open = chips_[chip];
      if (samples < burst_window_ && continues_burst(open)) {
        open.stop = open.open.next;
      } else {
        leave_open_frame(chip, pos);
        open_current_frame(chip);
      }
    }
    return current_frame_ <= kLastFrame;
  }

  // At a write that found no room: a chip whose open frame lies behind takes
  // the write into it when it continues the burst, else opens the current
  // frame. False when the buffer is full: the write is left to be read again.
  [[gnu::noinline]] bool make_room(std::size_t chip, std::uint64_t pos) {
    ChipFrame& open = chips_[chip];
    if (open.frame != current_frame_ && !continues_burst(open)) {
      leave_open_frame(chip, pos);
      open_current_frame(chip);
    }
    slicing::OpenFrame& frame = open.open;
    if (frame.next == frame.end) {
      this->remember_unheld(frame, pos, chip);
      return false;
    }
    open.stop = open.frame == current_frame_ ? frame.end : frame.next + 2;
    return true;
  }

  // The first whole sample at or past an edge: the walk compares whole
  // samples, with no conversion per wait. An edge past any time the walk
  // reaches gives the largest count.
  static std::int64_t first_sample_at(double edge) {
    const double sample = std::ceil(edge);
    return sample < 9.0e18 ? static_cast<std::int64_t>(std::max(sample, 0.0)) : std::numeric_limits<std::int64_t>::max();
  }

  // The time test first: a chip's last write most often lies a tick back. A
  // write kept in the frame behind still lands less than a frame early,
  // measured as the timing figures measure it.
  bool continues_burst(const ChipFrame& open) const {
    const double now = static_cast<double>(time_);
    return static_cast<double>(time_ - open.last_write) < burst_window_ && open.open.has_writes() &&
           now < grid_.edge(open.frame) + burst_window_ &&
           static_cast<double>(open.frame) * period_ - now > -period_;
  }

  // The open frame is handed over, or held back while the loop's length may
  // still make it part of an earlier frame. Frames reach the consumer in
  // order: a frame held back goes first.
  void leave_open_frame(std::size_t chip, std::uint64_t pos) {
    ChipFrame& open = chips_[chip];
    if (!open.open.has_record() && open.frame != loop_frame_) return;
    if (open.held.holds()) hand_over_held(chip);
    if (may_lie_past_the_end(open.frame)) [[unlikely]] {
      hold_back(chip, pos);
    } else {
      hand_over(chip, open.open, open.frame, pos);
    }
  }

  void hold_back(std::size_t chip, std::uint64_t pos) {
    ChipFrame& open = chips_[chip];
    Toolkit::hold_back(open.open, open.held, open.frame, pos);
  }

  void hand_over_held(std::size_t chip) {
    slicing::HeldFrame& held = chips_[chip].held;
    hand_over(chip, held.frame, held.index, held.end);
    held.index = -1;
  }

  // Hands a frame's writes (up to end_pos in the input) over as frame
  // `index` when it holds writes, is frame 0 or the loop point's; as more
  // writes of that frame when it is the one last handed over.
  void hand_over(std::size_t chip, slicing::OpenFrame& frame, std::int64_t index, std::uint64_t end_pos) {
    ChipFrame& open = chips_[chip];
    if (!frame.has_record() && index != loop_frame_) return;
    if (index == open.last_handed) [[unlikely]] {
      Toolkit::hand_over_more(chip, frame, end_pos);
    } else {
      open.last_handed = index;
      Toolkit::hand_over(chip, frame, static_cast<std::int32_t>(index), index == loop_frame_, end_pos);
    }
  }

  void open_current_frame(std::size_t chip) {
    hand_over_loop_frame_before(chip, current_frame_);
    ChipFrame& open = chips_[chip];
    open.frame = current_frame_;
    open.open.reset();
    open.stop = open.open.end;
  }

  // An empty frame for the loop mark, when the loop point's frame lies
  // between the chip's open frame and next_frame.
  void hand_over_loop_frame_before(std::size_t chip, std::int64_t next_frame) {
    if (loop_frame_ > chips_[chip].frame && loop_frame_ < next_frame) hand_over_empty(chip, loop_frame_, true);
  }

  void hand_over_empty(std::size_t chip, std::int64_t frame, bool loop) {
    Toolkit::hand_over_empty(chip, chips_[chip].open, static_cast<std::int32_t>(frame), loop);
    chips_[chip].last_handed = frame;
  }

  double period_;
  bool usable_;
  FrameGrid grid_;
  double burst_window_;              // samples
  // Samples since the start of the sound data, signed: a signed count becomes
  // a double in one instruction. Far from its limit: 2^32 bytes of 65535-sample waits.
  std::int64_t time_ = 0;
  std::int64_t current_frame_ = 0;   // the frame that holds time_
  std::int64_t next_edge_;           // the first sample of the frame after current_frame_
  std::int64_t loop_frame_ = -1;     // -1: the loop point is not passed
  std::int64_t loop_time_ = 0;       // samples: the loop point's time
  // The PSG's last frame were the log to end at the last edge crossed (any
  // frame before the loop point is passed, and until the next edge, where
  // the first frame past the loop frame opens): a frame past it is held
  // back. Between edges it may lag behind; a frame held back needlessly is
  // handed over later, in its place.
  std::int64_t last_frame_now_ = kLastFrame;
  std::array<ChipFrame, 2> chips_{};
};

}  // namespace keeping_time
