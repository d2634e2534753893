#pragma once

#include <cstdint>

#include "core/conversion_state.h"

// Samples (at 44100 Hz, from the start of the sound data) up to the end of
// the first wait that closes an interval as collect_intervals counts them:
// the first moment the music advances by a frame. 0 when no wait does.
std::uint64_t first_tick_time(const ConversionState& state);

// Samples below which a 0x61 wait never closes an interval on its own: 44100
// / update_rate_limit, 110 at 400 Hz, worked out as the interval count does.
std::uint32_t interval_threshold(const ConversionState& state);
