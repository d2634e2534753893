#pragma once

#include "driver/conversion_state.h"
#include "timing/histogram.h"

// Header check and report, then the frame period estimate and its report
// line. False, after "not a vaild VGM file!", when the input is not VGM.
bool read_header_and_estimate(ConversionState& state);
// The same, leaving the interval histogram the estimate was made from in histogram.
bool read_header_and_estimate(ConversionState& state, IntervalHistogram& histogram);

// The whole program: arguments, input, conversion, output files. Returns the exit status.
int run_tickdump(int argc, const char* const* argv, ConversionState& state);
