#include "slicer/slicer.h"

#include <array>
#include <cmath>
#include <limits>

#include "vgm/commands.h"

namespace {

constexpr std::int32_t kNoFrame = -1;
// A boundary is accepted when the mean frame length it implies lies within
// this share of frame_period.
constexpr double kDeviationLimit = 0.3;

// The outcome of a boundary test depends only on the samples waited since the
// last accepted boundary; music repeats the same wait frame after frame, so
// the last outcome is kept to spare a rounding and two divisions per frame.
struct BoundaryOutcome {
  std::uint32_t samples = 0;
  std::int32_t frames = 0;
  bool accepted = false;
  bool known = false;
};

struct SliceWalk {
  ConversionState& state;
  BoundaryOutcome last_outcome{};
  // Frame index of each chip's frame in progress, kNoFrame when it holds no
  // pending writes. Both start at frame 0, so that each chip's list begins
  // with frame 0 and its stream is anchored at the start of the music.
  std::array<std::int32_t, 2> open_frame{0, 0};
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

// The loop flag goes to the first record closed after the loop point, chip 0 first.
void close_open_records(SliceWalk& walk) {
  for (std::size_t chip = 0; chip < walk.open_frame.size(); ++chip) {
    if (walk.open_frame[chip] == kNoFrame) continue;
    walk.state.chip_frames[chip].close_frame(walk.open_frame[chip], walk.loop_seen);
    walk.open_frame[chip] = kNoFrame;
    walk.loop_seen = false;
  }
}

BoundaryOutcome test_boundary(std::uint32_t samples, double frame_period) {
  const std::int32_t k = frames_spanned(samples, frame_period);
  return {samples, k, within_deviation(samples, k, frame_period), true};
}

// False when the frame counter would pass the largest 32-bit index: the walk
// ends there, as at the end of the data.
bool run_boundary_test(SliceWalk& walk, std::uint32_t wait) {
  const double frame_period = walk.state.frame_period;
  if (!accepts_boundaries(frame_period)) return true;
  walk.pending += wait;
  if (!walk.last_outcome.known || walk.last_outcome.samples != walk.pending) {
    walk.last_outcome = test_boundary(walk.pending, frame_period);
  }
  if (!walk.last_outcome.accepted) return true;
  const std::int32_t k = walk.last_outcome.frames;
  walk.pending = 0;
  close_open_records(walk);
  if (walk.counter > std::numeric_limits<std::int32_t>::max() - k) return false;
  walk.counter += k;
  return true;
}

void append_write(SliceWalk& walk, const vgm::Command& command) {
  walk.open_frame[command.chip()] = walk.counter;
  walk.state.chip_frames[command.chip()].append_write(command.reg(), command.value());
}

void walk_commands(SliceWalk& walk, vgm::CommandReader& reader) {
  const std::uint32_t loop_pos = walk.state.loop_pos;
  vgm::Command command;
  while (reader.next(command)) {
    if (loop_pos != 0 && command.pos == loop_pos) walk.loop_seen = true;
    switch (command.kind) {
      case vgm::CommandKind::ay_write: append_write(walk, command); break;
      case vgm::CommandKind::short_wait: walk.pending += command.wait(); break;
      case vgm::CommandKind::wait:
        if (command.wait() != 0 && !run_boundary_test(walk, command.wait())) return;
        break;
      default: break;
    }
  }
}

}  // namespace

int slice_frames(ConversionState& state) {
  state.chip_frames.resize(2);
  SliceWalk walk{state};
  vgm::CommandReader reader(state);
  walk_commands(walk, reader);
  // Writes after the last accepted boundary belong to no frame.
  for (FrameList& frames : state.chip_frames) frames.drop_open_writes();
  return reader.stopped_at_unknown_opcode() ? 1 : 0;
}
