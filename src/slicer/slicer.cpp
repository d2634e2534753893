#include "slicer/slicer.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "vgm/commands.h"

namespace {

constexpr std::int32_t kNoFrame = -1;
constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
// A boundary is accepted when the mean frame length it implies lies within
// this share of frame_period.
constexpr double kDeviationLimit = 0.3;
// The writes of a frame in progress that are held in memory. A longer frame
// (only crafted files have one) is read again from the input when it closes,
// so that memory stays bounded whatever the input.
constexpr std::size_t kOpenFrameBytes = std::size_t{1} << 20;

// The outcome of a boundary test depends only on the samples waited since the
// last accepted boundary; music repeats the same wait frame after frame, so
// the last outcome is kept to spare a rounding and two divisions per frame.
struct BoundaryOutcome {
  std::uint32_t samples = 0;
  std::int32_t frames = 0;
  bool accepted = false;
  bool known = false;
};

// The frame in progress of one chip.
struct OpenFrame {
  // kNoFrame when it holds no pending writes. Both chips start at frame 0, so
  // that each chip's stream begins with frame 0, anchored at the start of the music.
  std::int32_t frame = 0;
  std::unique_ptr<std::uint8_t[]> writes{new std::uint8_t[kOpenFrameBytes]};
  std::size_t used = 0;
  std::uint64_t first_unheld = kNoPosition;  // the first write that did not fit, if any
};

struct SliceWalk {
  const ConversionState& state;
  FrameConsumer& consumer;
  BoundaryOutcome last_outcome{};
  std::array<OpenFrame, 2> open{};
  std::uint32_t pending = 0;  // samples since the last accepted boundary
  std::int32_t counter = 0;   // index of the current frame
  bool loop_seen = false;     // passed the loop point, no record has taken it yet
};

bool accepts_boundaries(double frame_period) {
  return std::isfinite(frame_period) && frame_period > 0.0;
}

// round(samples / frame_period) as a 32-bit count; the caller has checked
// frame_period, so only a count too large for 32 bits needs a limit.
std::int32_t frames_spanned(std::uint32_t samples, double frame_period) {
  const double f = std::round(samples / frame_period);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  return f >= static_cast<double>(kMax) ? kMax : static_cast<std::int32_t>(f);
}

bool within_deviation(std::uint32_t samples, std::int32_t frames, double frame_period) {
  const auto divisor = static_cast<std::uint32_t>(frames > 0 ? frames : 1);
  const double mean_frame = samples / divisor;  // whole samples: the remainder is dropped
  return std::abs(mean_frame - frame_period) / frame_period < kDeviationLimit;
}

BoundaryOutcome test_boundary(std::uint32_t samples, double frame_period) {
  const std::int32_t k = frames_spanned(samples, frame_period);
  return {samples, k, within_deviation(samples, k, frame_period), true};
}

// The writes of a chip from `from` up to `to` that did not fit the buffer,
// read again from the input and handed over a buffer at a time.
void pass_unheld_writes(SliceWalk& walk, std::size_t chip, std::uint64_t from, std::uint64_t to) {
  OpenFrame& open = walk.open[chip];
  vgm::CommandReader reader(walk.state, from, to);
  vgm::Command command;
  std::size_t used = 0;
  while (reader.next(command)) {
    if (command.kind != vgm::CommandKind::ay_write || command.chip() != chip) continue;
    if (used == kOpenFrameBytes) {
      walk.consumer.take_more_writes(chip, {open.writes.get(), used});
      used = 0;
    }
    open.writes[used++] = command.reg();
    open.writes[used++] = command.value();
  }
  walk.consumer.take_more_writes(chip, {open.writes.get(), used});
}

// The loop flag goes to the first record closed after the loop point, chip 0 first.
void close_open_records(SliceWalk& walk, std::uint64_t boundary_pos) {
  for (std::size_t chip = 0; chip < walk.open.size(); ++chip) {
    OpenFrame& open = walk.open[chip];
    if (open.frame == kNoFrame) continue;
    walk.consumer.take_frame(chip, {open.frame, walk.loop_seen, {open.writes.get(), open.used}});
    if (open.first_unheld != kNoPosition) pass_unheld_writes(walk, chip, open.first_unheld, boundary_pos);
    open.frame = kNoFrame;
    open.used = 0;
    open.first_unheld = kNoPosition;
    walk.loop_seen = false;
  }
}

// False when the frame counter would pass the largest 32-bit index: the walk
// ends there, as at the end of the data.
bool run_boundary_test(SliceWalk& walk, std::uint32_t wait, std::uint64_t pos) {
  const double frame_period = walk.state.frame_period;
  if (!accepts_boundaries(frame_period)) return true;
  walk.pending += wait;
  if (!walk.last_outcome.known || walk.last_outcome.samples != walk.pending) {
    walk.last_outcome = test_boundary(walk.pending, frame_period);
  }
  if (!walk.last_outcome.accepted) return true;
  const std::int32_t k = walk.last_outcome.frames;
  walk.pending = 0;
  close_open_records(walk, pos);
  if (walk.counter > std::numeric_limits<std::int32_t>::max() - k) return false;
  walk.counter += k;
  return true;
}

void append_write(SliceWalk& walk, const vgm::Command& command) {
  OpenFrame& open = walk.open[command.chip()];
  open.frame = walk.counter;
  if (open.used == kOpenFrameBytes) {
    if (open.first_unheld == kNoPosition) open.first_unheld = command.pos;
    return;
  }
  open.writes[open.used] = command.reg();
  open.writes[open.used + 1] = command.value();
  open.used += 2;
}

void walk_commands(SliceWalk& walk, vgm::CommandReader& reader) {
  // 0 means no loop point; no command starts at the largest position either.
  const std::uint64_t loop_pos = walk.state.loop_pos != 0 ? walk.state.loop_pos : kNoPosition;
  vgm::Command command;
  while (reader.next(command)) {
    if (command.pos == loop_pos) walk.loop_seen = true;
    switch (command.kind) {
      case vgm::CommandKind::ay_write: append_write(walk, command); break;
      case vgm::CommandKind::short_wait: walk.pending += command.wait(); break;
      case vgm::CommandKind::wait:
        if (command.wait() != 0 && !run_boundary_test(walk, command.wait(), command.pos)) return;
        break;
      default: break;
    }
  }
}

}  // namespace

int slice_frames(const ConversionState& state, FrameConsumer& consumer) {
  SliceWalk walk{state, consumer};
  vgm::CommandReader reader(state);
  // Writes after the last accepted boundary belong to no frame: the open
  // frames are dropped when the walk ends.
  walk_commands(walk, reader);
  return reader.stopped_at_unknown_opcode() ? 1 : 0;
}
