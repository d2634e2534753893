#pragma once

#include <cstdint>
#include <map>

#include "core/conversion_state.h"
#include "vgm/commands.h"

// Interval between two frame-closing waits (samples at 44100 Hz) -> times seen,
// in ascending interval order.
using IntervalHistogram = std::map<std::int32_t, std::uint32_t>;

// First walk over the commands: counts how far apart (in samples) the waits
// are at which the music advances by a frame. Returns where the walk stopped.
vgm::WalkStop collect_intervals(const ConversionState& state, IntervalHistogram& histogram);
