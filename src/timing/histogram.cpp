#include "timing/histogram.h"

#include "vgm/commands.h"
#include "vgm/ssg_writes.h"

namespace {

// The longest wait one 0x61 can express: a longer pause is split into several,
// so such a wait joins the next interval rather than standing alone.
constexpr std::uint32_t kLongestSingleWait = 65535;

// Waits shorter than this never close an interval on their own: 110 samples at 400 Hz.
std::uint32_t short_wait_threshold(const ConversionState& state) {
  return static_cast<std::uint32_t>(44100.0F / state.update_rate_limit);
}

class IntervalCounter {
 public:
  IntervalCounter(IntervalHistogram& histogram, std::uint32_t threshold)
      : histogram_(histogram), last_(histogram.end()), threshold_(threshold) {}

  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    pending_ += samples;
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t opcode, std::uint32_t samples) {
    // Worked out without a branch per condition: which wait command comes
    // next is what a log leaves least predictable.
    const bool joins_next = (opcode == vgm::kWaitOpcode) & ((samples < threshold_) | (samples == kLongestSingleWait));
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
    if (last_ == histogram_.end() || last_->first != interval) last_ = histogram_.try_emplace(interval, 0).first;
    ++last_->second;
  }

  IntervalHistogram& histogram_;
  IntervalHistogram::iterator last_;
  std::uint32_t threshold_;
  std::uint32_t pending_ = 0;  // samples since the last counted interval; sums wrap at 32 bits
};

}  // namespace

vgm::WalkStop collect_intervals(const ConversionState& state, IntervalHistogram& histogram) {
  IntervalCounter counter(histogram, short_wait_threshold(state));
  // The waits are the same either way; an SSG's writes are passed over in
  // runs, as AY writes are.
  if (state.ssg.kind != OpnKind::none) {
    vgm::SsgWrites ssg_writes(counter, state.ssg, {}, 0);
    return vgm::walk_sound_data(state, ssg_writes);
  }
  return vgm::walk_sound_data(state, counter);
}
