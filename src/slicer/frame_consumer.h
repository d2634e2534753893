#pragma once
// The slicer's side of its consumers: what a frame consumer takes, and the
// slicing walk for a consumer known only by its interface.

#include <cstddef>
#include <concepts>
#include <cstdint>
#include <span>

#include "core/conversion_state.h"
#include "vgm/commands.h"

// The bytes from the start of a record's writes up to this many may be read,
// however few writes it holds: a consumer may copy a short frame as one
// fixed-size block.
inline constexpr std::size_t kFrameReadAhead = 32;

// A change of a chip's clock among the writes the slicer hands over (a
// source with its own clocks: an SSG's prescaler): the writes from `at`, in
// bytes into them, on sound at the state's FoundSource::clocks[clock].
struct ClockChangeAt {
  std::uint32_t at = 0;
  std::uint8_t clock = 0;
};

// Receives each chip's frames as the slicer closes them, in increasing frame
// order within a chip, chip 0 before chip 1 at the same boundary.
class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  virtual void take_frame(std::size_t chip, const FrameRecord& record) = 0;
  // More writes of the frame last taken for the chip: a frame whose writes
  // outgrow the slicer's buffer arrives in pieces, and so does the last
  // frame of a looping log kept in time.
  virtual void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) = 0;
};

// What the slicing walk needs of a consumer: FrameConsumer, or a final class
// derived from it (mode_rules.h). A consumer may also take clock_change(chip,
// select, periods), told of an SSG's clock change as the walk meets it,
// before the frame that holds it, and take_clock_changes(chip, changes), the
// clock changes among the writes of the chip that it is handed next (by
// take_frame or take_more_writes), valid until then (frame_toolkit.h).
template <typename Consumer>
concept FrameSink = std::derived_from<Consumer, FrameConsumer>;

// Second walk over the commands: gathers each chip's AY writes into frames of
// frame_period samples by the boundary rule of the state's mode (options.
// mode), marks the frame of the loop point, and hands each closed frame
// to consumer. Returns where the walk stopped; its status() is 1 when that
// was at an unrecognised opcode.
//
// By default frames are cut wait by wait; keeping time, each write goes to
// the frame of its time on a grid of frame_period samples whose phase the
// first tick gives; the writes after the last wait are kept; the frames run
// on to the end of the log, and the loop mark goes to the frame of the loop
// point's time, on each chip. A looping log's frames end round(loop length /
// frame_period) frames after the loop mark, the writes past them in the last.
vgm::WalkStop slice_frames(const ConversionState& state, FrameConsumer& consumer);
