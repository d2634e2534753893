#include "slicer/timing_figures.h"

#include <algorithm>
#include <limits>

#include "slicer/slicing_walk.h"
#include "slicer/time_keeping_walk.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The writes each chip's open frame has taken since its last frame was handed
// over, and what the frames handed over hold.
class LandingTally {
 public:
  explicit LandingTally(double frame_period) { figures_.frame_period = frame_period; }

  void write(std::size_t chip, std::uint64_t time) {
    Pending& pending = pending_[chip];
    ++figures_.chips[chip].writes;
    ++pending.count;
    pending.first = std::min(pending.first, static_cast<double>(time));
    pending.last = std::max(pending.last, static_cast<double>(time));
  }
  // The frame takes every write since the chip's last one.
  void frame(std::size_t chip, std::int32_t frame) {
    Pending& pending = pending_[chip];
    ChipTiming& timing = figures_.chips[chip];
    if (pending.count > 0) {
      const double start = static_cast<double>(frame) * figures_.frame_period;
      lowest_[chip] = std::min(lowest_[chip], start - pending.last);
      highest_[chip] = std::max(highest_[chip], start - pending.first);
      timing.kept += pending.count;
    }
    timing.frames = static_cast<std::int64_t>(frame) + 1;
    pending = {};
  }

  TimingFigures figures(std::uint64_t log_samples) {
    figures_.log_samples = log_samples;
    for (std::size_t chip = 0; chip < 2; ++chip) {
      if (figures_.chips[chip].kept == 0) continue;
      figures_.chips[chip].earliest = lowest_[chip];
      figures_.chips[chip].latest = highest_[chip];
    }
    return figures_;
  }

 private:
  struct Pending {
    std::uint64_t count = 0;
    double first = kNone;  // samples: the time of its earliest write
    double last = -kNone;  // and of its latest
  };
  TimingFigures figures_;
  std::array<Pending, 2> pending_{};
  std::array<double, 2> lowest_{kNone, kNone};
  std::array<double, 2> highest_{-kNone, -kNone};
};

class MeasuringConsumer final : public FrameConsumer {
 public:
  explicit MeasuringConsumer(LandingTally& tally) : tally_(tally) {}
  void take_frame(std::size_t chip, const FrameRecord& record) override { tally_.frame(chip, record.frame); }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> /*writes*/) override {}

 private:
  LandingTally& tally_;
};

// Passes every command on to the slicer, then counts it: a frame the slicer
// hands over on a command takes the writes before that command.
template <typename Slicer>
class MeasuringWalk {
 public:
  MeasuringWalk(Slicer& slicer, LandingTally& tally) : slicer_(slicer), tally_(tally) {}

  void pass_loop_point() { slicer_.pass_loop_point(); }
  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    const bool go_on = slicer_.ay_write(pos, register_byte, value);
    tally_.write(vgm::ay_chip(register_byte), time_);
    return go_on;
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) {
    const bool go_on = slicer_.wait(pos, opcode, samples);
    time_ += samples;
    return go_on;
  }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) {
    const bool go_on = slicer_.short_wait(pos, samples);
    time_ += samples;
    return go_on;
  }

  std::uint64_t time() const { return time_; }

 private:
  Slicer& slicer_;
  LandingTally& tally_;
  std::uint64_t time_ = 0;  // samples since the start of the sound data
};

}  // namespace

TimingFigures measure_timing(const ConversionState& state) {
  LandingTally tally(state.frame_period);
  MeasuringConsumer consumer(tally);
  if (state.options.keep_time) {
    keeping_time::TimeKeepingSlicer<MeasuringConsumer> slicer(state, consumer);
    MeasuringWalk walk(slicer, tally);
    slicer.finish(slicing::walk_with_loop_point(state, walk).pos);
    return tally.figures(walk.time());
  }
  slicing::Slicer<MeasuringConsumer> slicer(state, consumer);
  MeasuringWalk walk(slicer, tally);
  slicing::walk_with_loop_point(state, walk);
  return tally.figures(walk.time());
}
