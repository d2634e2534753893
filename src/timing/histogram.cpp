#include "timing/histogram.h"

#include "vgm/commands.h"

namespace {

// The longest wait one 0x61 can express: a longer pause is split into several,
// so such a wait joins the next interval rather than standing alone.
constexpr std::uint32_t kLongestSingleWait = 65535;

// Waits shorter than this never close an interval on their own: 110 samples at 400 Hz.
std::uint32_t short_wait_threshold(const ConversionState& state) {
  return static_cast<std::uint32_t>(44100.0F / state.update_rate_limit);
}

bool joins_next_interval(const vgm::Command& command, std::uint32_t threshold) {
  return command.opcode() == 0x61 && (command.wait() < threshold || command.wait() == kLongestSingleWait);
}

}  // namespace

void collect_intervals(const ConversionState& state, IntervalHistogram& histogram) {
  const std::uint32_t threshold = short_wait_threshold(state);
  std::uint32_t pending = 0;  // samples since the last counted interval; sums wrap at 32 bits
  // Music repeats the same interval frame after frame: remembering the last
  // entry spares a tree search per frame.
  auto last = histogram.end();
  vgm::CommandReader reader(state);
  vgm::Command command;
  while (reader.next(command)) {
    if (command.kind == vgm::CommandKind::short_wait || (command.kind == vgm::CommandKind::wait &&
                                                         joins_next_interval(command, threshold))) {
      pending += command.wait();
    } else if (command.kind == vgm::CommandKind::wait) {
      const auto interval = static_cast<std::int32_t>(pending + command.wait());
      if (last == histogram.end() || last->first != interval) last = histogram.try_emplace(interval, 0).first;
      ++last->second;
      pending = 0;
    }
  }
}
