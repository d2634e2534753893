#pragma once

// The whole program: arguments, inputs, conversions, output files. Returns
// the exit status: 0 when every file was converted.
int run_tickdump(int argc, const char* const* argv);
