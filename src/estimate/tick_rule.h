#pragma once
// The tick: the wait at which the music advances by a frame. One rule for
// every walk that looks for ticks (the interval count, the first tick): a
// 0x61 wait shorter than the tick threshold, or of the longest 65535, joins
// the next wait; 0x62 and 0x63 close an interval; 0x70-0x7F never do.

#include <cstdint>

#include "core/sample_rate.h"
#include "vgm/commands.h"

// The longest wait one 0x61 can express: a longer pause is split into several,
// so such a wait joins the next interval rather than standing alone.
inline constexpr std::uint32_t kLongestSingleWait = 65535;

// Hz: the fastest a log's music is taken to update its chip.
inline constexpr float kUpdateRateLimit = 400.0F;
// Samples below which a 0x61 wait never closes an interval on its own:
// 44100 / kUpdateRateLimit in single precision, truncated: 110.
inline constexpr std::uint32_t kTickThreshold =
    static_cast<std::uint32_t>(static_cast<float>(kVgmSamplesPerSecond) / kUpdateRateLimit);
static_assert(kTickThreshold == 110);

// True when the wait joins the next one instead of closing an interval.
// Worked out without a branch per condition: which wait command comes next
// is what a log leaves least predictable.
constexpr bool joins_next_wait(std::uint8_t opcode, std::uint32_t samples, std::uint32_t threshold) {
  return (opcode == vgm::kWaitOpcode) & ((samples < threshold) | (samples == kLongestSingleWait));
}
