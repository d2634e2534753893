// --timing's figures: the slicing walk of the conversion's mode, watched
// command by command, each write placed where the slicer hands it over.
#include "slicer/timing_figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "slicer/mode_rules.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The log's writes, gathered by the frame the slicer put them in while it
// keeps that frame open or holds it back, and placed when it hands frames
// over: a frame of n writes takes the n oldest writes not yet placed. A frame
// handed over late (a burst across an edge, a frame held back at a loop's
// end) so takes its own writes, and more writes of a frame (read again, or
// at a loop's end the writes of the frames past the last) go where it went.
// An SSG's clock change is counted as the prescaler write it stands for.
class LandingTally {
 public:
  explicit LandingTally(const ConversionState& state, LandingProfile* profile = nullptr) : profile_(profile) {
    figures_.frame_period = state.frame_period;
    if (profile_ == nullptr) return;
    for (std::size_t chip = 0; chip < 2; ++chip) {
      profile_->lowest[chip].assign(profile_->columns, std::nan(""));
      profile_->highest[chip].assign(profile_->columns, std::nan(""));
    }
  }

  // A write of the log at time (samples), which the slicer put in frame.
  void write(std::size_t chip, std::uint64_t time, std::int64_t frame) {
    ++figures_.chips[chip].writes;
    std::vector<Share>& shares = unplaced_[chip];
    const auto at = static_cast<double>(time);
    if (!shares.empty() && shares.back().frame == frame) {
      ++shares.back().count;
      shares.back().last = at;
    } else {
      shares.push_back({frame, 1, at, at});
    }
    if (profile_ != nullptr) pending_times_[chip].push_back(time);
  }
  // A frame handed over with `writes` of the log's, its clock changes among them.
  void frame(std::size_t chip, std::int32_t frame, std::uint64_t writes) {
    last_frame_[chip] = frame;
    place(chip, writes);
    figures_.chips[chip].frames = static_cast<std::int64_t>(frame) + 1;
  }
  void more_writes(std::size_t chip, std::uint64_t writes) { place(chip, writes); }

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
  // The writes of one frame of the slicer's, met one after the other: all
  // of them go into the same frame of the PSG.
  struct Share {
    std::int64_t frame;   // as the slicer counted it when it took them
    std::uint64_t count;  // not yet placed
    double first, last;   // samples: the earliest and the latest time
  };

  // The chip's `count` oldest unplaced writes go into its frame last handed over.
  void place(std::size_t chip, std::uint64_t count) {
    std::vector<Share>& shares = unplaced_[chip];
    const double start = static_cast<double>(last_frame_[chip]) * figures_.frame_period;
    while (count > 0 && !shares.empty()) {
      Share& share = shares.front();
      lowest_[chip] = std::min(lowest_[chip], start - share.last);
      highest_[chip] = std::max(highest_[chip], start - share.first);
      const std::uint64_t taken = std::min(count, share.count);
      figures_.chips[chip].kept += taken;
      if (profile_ != nullptr) draw_landings(chip, start, taken);
      count -= taken;
      share.count -= taken;
      if (share.count == 0) shares.erase(shares.begin());
    }
  }

  // The next `count` pending writes' landings, each in the column of its time.
  void draw_landings(std::size_t chip, double start, std::uint64_t count) {
    std::vector<std::uint64_t>& times = pending_times_[chip];
    std::size_t& drawn = drawn_[chip];
    const std::size_t columns = profile_->columns;
    const double span = static_cast<double>(std::max<std::uint64_t>(profile_->log_samples, 1));
    for (; count > 0 && drawn < times.size(); --count, ++drawn) {
      if (columns == 0) continue;
      const double time = static_cast<double>(times[drawn]);
      // Clamped before the conversion: a time past log_samples goes to the last column.
      const double place = std::min(time / span * static_cast<double>(columns), static_cast<double>(columns - 1));
      const auto column = static_cast<std::size_t>(place);
      const double landing = start - time;
      double& lowest = profile_->lowest[chip][column];
      double& highest = profile_->highest[chip][column];
      lowest = std::isnan(lowest) ? landing : std::min(lowest, landing);
      highest = std::isnan(highest) ? landing : std::max(highest, landing);
    }
    if (drawn == times.size()) {
      times.clear();
      drawn = 0;
    }
  }

  TimingFigures figures_;
  // By chip, oldest first: a few frames' worth at most, the frames the
  // slicer has not handed over yet.
  std::array<std::vector<Share>, 2> unplaced_;
  std::array<std::int32_t, 2> last_frame_{};
  std::array<double, 2> lowest_{kNone, kNone};
  std::array<double, 2> highest_{-kNone, -kNone};
  LandingProfile* profile_;
  // For a profile only: the unplaced writes' times from drawn_ on.
  std::array<std::vector<std::uint64_t>, 2> pending_times_;
  std::array<std::size_t, 2> drawn_{};
};

class MeasuringConsumer final : public FrameConsumer {
 public:
  explicit MeasuringConsumer(LandingTally& tally) : tally_(tally) {}
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    tally_.frame(chip, record.frame, writes_with_changes(chip, record.writes));
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    tally_.more_writes(chip, writes_with_changes(chip, writes));
  }
  void take_clock_changes(std::size_t chip, std::span<const ClockChangeAt> changes) {
    clock_changes_[chip] = changes.size();
  }

 private:
  std::uint64_t writes_with_changes(std::size_t chip, std::span<const std::uint8_t> writes) {
    const std::uint64_t count = writes.size() / 2 + clock_changes_[chip];
    clock_changes_[chip] = 0;
    return count;
  }

  LandingTally& tally_;
  std::array<std::size_t, 2> clock_changes_{};  // among the writes handed over next
};

// Passes every command on to the slicer, then counts it: a frame the slicer
// hands over on a command takes writes before that command.
template <typename Slicer>
class MeasuringWalk {
 public:
  MeasuringWalk(Slicer& slicer, LandingTally& tally) : slicer_(slicer), tally_(tally) {}

  void pass_loop_point() { slicer_.pass_loop_point(); }
  template <typename Periods>
  void clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t select, const Periods& periods) {
    slicer_.clock_change(pos, chip, select, periods);
    tally_.write(chip, time_, slicer_.frame_of_writes(chip));
  }
  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    const bool go_on = slicer_.ay_write(pos, register_byte, value);
    const std::size_t chip = vgm::ay_chip(register_byte);
    tally_.write(chip, time_, slicer_.frame_of_writes(chip));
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

// Every command through the slicer of the state's mode, measured.
TimingFigures measure_with(const ConversionState& state, LandingTally& tally) {
  MeasuringConsumer consumer(tally);
  std::uint64_t log_samples = 0;
  with_mode_rule(state, [&]<template <typename> class Rule>(RuleOf<Rule>) {
    Rule<MeasuringConsumer> slicer(state, consumer);
    MeasuringWalk walk(slicer, tally);
    slicing::walk_and_finish(state, walk, slicer);
    log_samples = walk.time();
  });
  return tally.figures(log_samples);
}

}  // namespace

TimingFigures measure_timing(const ConversionState& state) {
  LandingTally tally(state);
  return measure_with(state, tally);
}

TimingFigures measure_timing(const ConversionState& state, LandingProfile& profile) {
  LandingTally tally(state, &profile);
  return measure_with(state, tally);
}
