#pragma once
// The tick: the wait at which the music advances by a frame. One rule for
// every walk that looks for ticks (the interval count, the first tick): a
// 0x61 wait shorter than the tick threshold, or of the longest 65535, joins
// the next wait; 0x62 and 0x63 close an interval; 0x70-0x7F never do.

#include <cstdint>

#include "core/conversion_state.h"
#include "core/sample_rate.h"
#include "vgm/commands.h"

// The longest wait one 0x61 can express: a longer pause is split into several,
// so such a wait joins the next interval rather than standing alone.
inline constexpr std::uint32_t kLongestSingleWait = 65535;

// Samples below which a 0x61 wait never closes an interval on its own:
// 44100 / update_rate_limit, 110 at 400 Hz. A limit that is not a positive
// rate gives 0: every wait but a 65535 one closes an interval.
inline std::uint32_t tick_threshold(const ConversionState& state) {
  const float threshold = static_cast<float>(kVgmSamplesPerSecond) / state.update_rate_limit;
  return threshold >= 0.0F && threshold < 4294967296.0F ? static_cast<std::uint32_t>(threshold) : 0;
}

// True when the wait joins the next one instead of closing an interval.
// Worked out without a branch per condition: which wait command comes next
// is what a log leaves least predictable.
constexpr bool joins_next_wait(std::uint8_t opcode, std::uint32_t samples, std::uint32_t threshold) {
  return (opcode == vgm::kWaitOpcode) & ((samples < threshold) | (samples == kLongestSingleWait));
}
