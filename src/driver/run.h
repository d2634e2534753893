#pragma once

#include "driver/conversion_state.h"

// The whole program: arguments, input, conversion, output files. Returns the exit status.
int run_tickdump(int argc, const char* const* argv, ConversionState& state);
