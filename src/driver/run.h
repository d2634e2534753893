#pragma once

#include "driver/conversion_state.h"

// Header check and report, then the frame period estimate and its report
// line. False, after "not a vaild VGM file!", when the input is not VGM.
bool read_header_and_estimate(ConversionState& state);

// The whole program: arguments, input, conversion, output files. Returns the exit status.
int run_tickdump(int argc, const char* const* argv, ConversionState& state);
