#pragma once
// The second half of the timing stage: the frame period from the intervals
// the first walk counted.

#include "core/conversion_state.h"
#include "timing/histogram.h"

// Sets frame_period from the histogram: a weighted mean over the common
// intervals, with whole multiples of the shortest common interval counted as
// that many frames. Not a number when no interval is common enough.
void estimate_frame_period(ConversionState& state, const IntervalHistogram& histogram);
