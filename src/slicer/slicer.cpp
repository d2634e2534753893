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

struct SliceWalk {
  ConversionState& state;
  std::array<FrameRecord, 2> open{};  // the frame in progress of each chip
  std::uint32_t pending = 0;          // samples since the last accepted boundary
  std::int32_t counter = 0;           // index of the current frame
  bool loop_seen = false;             // passed the loop point, no record has taken it yet
};

bool accepts_boundaries(double frame_period) {
  return std::isfinite(frame_period) && frame_period > 0.0;
}

// round((e + pending) / frame_period) as a 32-bit count; the caller has
// checked frame_period, so only a count too large for 32 bits needs a limit.
std::int32_t frames_spanned(std::uint32_t samples, double frame_period) {
  const double f = std::round(samples / frame_period);
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  return f >= static_cast<double>(kMax) ? kMax : static_cast<std::int32_t>(f);
}

bool within_deviation(std::uint32_t samples, std::int32_t frames, double frame_period) {
  const auto divisor = static_cast<std::uint32_t>(frames > 0 ? frames : 1);
  const double mean_frame = samples / divisor;
  return std::abs(mean_frame - frame_period) / frame_period < kDeviationLimit;
}

void close_open_records(SliceWalk& walk) {
  for (std::size_t chip = 0; chip < walk.open.size(); ++chip) {
    FrameRecord& record = walk.open[chip];
    if (record.frame == kNoFrame) continue;
    record.loop = walk.loop_seen;
    walk.state.chip_frames[chip].push_back(record);
    record.writes.clear();
    record.frame = kNoFrame;
    walk.loop_seen = false;
  }
}

// False when the frame counter would pass the largest 32-bit index: the walk
// ends there, as at the end of the data.
bool run_boundary_test(SliceWalk& walk, std::uint32_t wait) {
  const double frame_period = walk.state.frame_period;
  if (!accepts_boundaries(frame_period)) return true;
  const std::int32_t k = frames_spanned(wait + walk.pending, frame_period);
  walk.pending += wait;
  if (!within_deviation(walk.pending, k, frame_period)) return true;
  walk.pending = 0;
  close_open_records(walk);
  if (walk.counter > std::numeric_limits<std::int32_t>::max() - k) return false;
  walk.counter += k;
  return true;
}

void append_write(SliceWalk& walk, const vgm::Command& command) {
  FrameRecord& record = walk.open[command.chip];
  record.frame = walk.counter;
  record.writes.push_back(command.reg);
  record.writes.push_back(command.value);
}

}  // namespace

int slice_frames(ConversionState& state) {
  state.chip_frames.resize(2);
  SliceWalk walk{state};
  vgm::CommandReader reader(state);
  vgm::Command command;
  while (reader.next(command)) {
    if (state.loop_pos != 0 && command.pos == state.loop_pos) walk.loop_seen = true;
    switch (command.kind) {
      case vgm::CommandKind::ay_write: append_write(walk, command); break;
      case vgm::CommandKind::short_wait: walk.pending += command.wait; break;
      case vgm::CommandKind::wait:
        if (command.wait != 0 && !run_boundary_test(walk, command.wait)) return 0;
        break;
      default: break;
    }
  }
  return reader.stopped_at_unknown_opcode() ? 1 : 0;
}
