#pragma once
// The first walk over the commands, the timing stage's: how far apart the
// ticks are, for the estimate (estimator.h), and where the first one lies.

#include <cstdint>
#include <map>

#include "core/conversion_state.h"
#include "vgm/commands.h"

// Interval between two frame-closing waits (samples at 44100 Hz) -> times seen,
// in ascending interval order.
using IntervalHistogram = std::map<std::int32_t, std::uint32_t>;

// First walk over the commands: counts how far apart (in samples) the waits
// are at which the music advances by a frame (tick_rule.h), and records in
// the state the first tick's time (first_tick).
// Returns where the walk stopped.
vgm::WalkStop collect_intervals(ConversionState& state, IntervalHistogram& histogram);

// The same records alone, from a walk up to the first tick: for a state
// whose mode changed after its first walk, as the set of commands read with
// it may (vgm::command_set).
void record_first_tick(ConversionState& state);
