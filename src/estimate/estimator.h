#pragma once
// The second half of the timing stage: the frame period from the intervals
// the first walk counted.

#include "core/conversion_state.h"
#include "estimate/first_walk.h"

// The fixed tuning of the estimate.
inline constexpr float kPeriodLimit = 1102.5F;  // samples: the longest frame period an estimate ends with (40 Hz)
inline constexpr float kBaseShare = 0.01F;      // share of all intervals a base candidate must exceed
inline constexpr float kKeepShare = 0.005F;     // intervals at or below this share are ignored
inline constexpr float kMultipleRatio = 1.5F;   // intervals longer than this many bases count as multiples

// Sets frame_period from the histogram: a weighted mean over the common
// intervals, with whole multiples of the shortest common interval counted as
// that many frames. Not a number when no interval is common enough.
void estimate_frame_period(ConversionState& state, const IntervalHistogram& histogram);
