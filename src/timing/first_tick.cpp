#include "timing/first_tick.h"

#include "vgm/commands.h"

namespace {

// The same rule as the interval count: a 0x61 wait shorter than 44100 /
// update_rate_limit samples (110), or of the longest 65535, joins the next
// wait; 0x70-0x7F never close an interval.
class FirstTickFinder {
 public:
  explicit FirstTickFinder(std::uint32_t threshold) : threshold_(threshold) {}

  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    time_ += samples;
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t opcode, std::uint32_t samples) {
    time_ += samples;
    const bool joins_next = opcode == vgm::kWaitOpcode && (samples < threshold_ || samples == 65535);
    found_ = !joins_next;
    return !found_;  // the walk stops at the first tick
  }

  std::uint64_t tick() const { return found_ ? time_ : 0; }

 private:
  std::uint32_t threshold_;
  std::uint64_t time_ = 0;
  bool found_ = false;
};

}  // namespace

// A limit that is not a positive rate gives 0: every wait but a 65535 one closes an interval.
std::uint32_t interval_threshold(const ConversionState& state) {
  const float threshold = 44100.0F / state.update_rate_limit;
  return threshold >= 0.0F && threshold < 4294967296.0F ? static_cast<std::uint32_t>(threshold) : 0;
}

std::uint64_t first_tick_time(const ConversionState& state) {
  FirstTickFinder finder(interval_threshold(state));
  vgm::walk_sound_data(state, finder);
  return finder.tick();
}
