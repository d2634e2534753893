#pragma once
// The conversion of one loaded input, the same for every entry point (the
// command line, the web page, the fuzz target, the stage timer): header
// check and report, frame period estimate, then the slicing walk encoding
// each chip's frames into the outputs, which are completed all or none.

#include "core/conversion_state.h"
#include "psg/outputs.h"
#include "estimate/first_walk.h"

// Runs on a state whose file_bytes, output names and options are set.
// Returns the exit status: 1 after "not a vaild VGM file!" or an output that
// could not be written, else 0. histogram keeps the intervals the estimate
// was made from; frame_period is left at the period the frames were cut at.
int convert_loaded(ConversionState& state, PsgOutputs& outputs, IntervalHistogram& histogram);
int convert_loaded(ConversionState& state, PsgOutputs& outputs);

// The second half on its own, for a state whose header has been read and
// whose frame period has been estimated: the slicing walk of its options'
// mode into one output per name (the PSG preamble first),
// and the outputs completed; false, after the line that says why, when an
// output could not be written.
bool encode_outputs(const ConversionState& state, PsgOutputs& outputs);
