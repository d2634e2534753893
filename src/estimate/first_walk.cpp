// The first walk: the intervals between ticks, counted for the estimate, and
// the first tick's time, recorded in the state for the walk that keeps the
// log's time.
#include "estimate/first_walk.h"

#include "estimate/tick_rule.h"
#include "vgm/walk_source.h"

namespace {

// Up to the first tick, which stops the walk: each wait's samples summed in
// 64 bits, where the interval count's sum wraps.
class FirstTickFinder {
 public:
  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    time_ += samples;
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t opcode, std::uint32_t samples) {
    time_ += samples;
    last_wait_ = samples;
    return joins_next_wait(opcode, samples, kTickThreshold);  // the walk stops at the first tick
  }

  std::uint64_t tick() const { return time_; }
  // The samples before the tick's own wait.
  std::uint64_t before_tick() const { return time_ - last_wait_; }

 private:
  std::uint64_t time_ = 0;
  std::uint32_t last_wait_ = 0;
};

class IntervalCounter {
 public:
  IntervalCounter(IntervalHistogram& histogram, std::uint32_t pending)
      : histogram_(&histogram), last_(histogram.end()), pending_(pending) {}

  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    pending_ += samples;
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t opcode, std::uint32_t samples) {
    const bool joins_next = joins_next_wait(opcode, samples, kTickThreshold);
    pending_ += samples;
    if (!joins_next) {
      count(static_cast<std::int32_t>(pending_));
      pending_ = 0;
    }
    return true;
  }

 private:
  // Music repeats the same interval frame after frame: remembering the last
  // entry spares a tree search per frame.
  void count(std::int32_t interval) {
    if (last_ == histogram_->end() || last_->first != interval) last_ = histogram_->try_emplace(interval, 0).first;
    ++last_->second;
  }

  IntervalHistogram* histogram_;  // a pointer, so that a copy of the counter can be assigned back
  IntervalHistogram::iterator last_;
  std::uint32_t pending_;  // samples since the last counted interval; sums wrap at 32 bits
};

// The waits of whatever source the log holds; its writes are passed over.
// A built-in source's walk works on a copy of the handler whose address no
// other code takes (a translator behind an interface takes the handler's):
// its sums then stay in registers, which saves the 10 MB bench file's walk
// 1 million instructions of 31 (callgrind).
template <typename Handler>
[[gnu::always_inline]] inline vgm::WalkStop walk_waits(const ConversionState& state, std::uint64_t from, Handler& handler) {
  const vgm::CommandSet set = vgm::command_set(state);
  if (source_kind(state).translation == Translation::any) return vgm::walk_source(state, set, from, state.end_pos, handler);
  Handler copy = handler;
  const vgm::WalkStop stop = vgm::walk_built_in_source(state, set, from, state.end_pos, copy);
  handler = copy;
  return stop;
}

// Where the walk up to the first tick stopped: at the tick's wait when it
// found one (WalkEnd::handler), and the samples before that wait.
struct FirstTick {
  vgm::WalkStop stop;
  std::uint64_t before;
};

FirstTick find_first_tick(ConversionState& state) {
  FirstTickFinder finder;
  const vgm::WalkStop stop = walk_waits(state, state.data_pos, finder);
  const bool found = stop.end == vgm::WalkEnd::handler;
  state.first_tick = found ? finder.tick() : 0;
  return {stop, found ? finder.before_tick() : 0};
}

}  // namespace

void record_first_tick(ConversionState& state) { find_first_tick(state); }

// Two walks that read each command once: up to the first tick, where the
// 64-bit time is taken, then on from the tick's wait, counting. The count
// starts where the first walk stopped, with the samples before that wait.
vgm::WalkStop collect_intervals(ConversionState& state, IntervalHistogram& histogram) {
  const FirstTick first = find_first_tick(state);
  if (first.stop.end != vgm::WalkEnd::handler) return first.stop;  // no tick: nothing to count
  IntervalCounter counter(histogram, static_cast<std::uint32_t>(first.before));
  return walk_waits(state, first.stop.pos, counter);
}
