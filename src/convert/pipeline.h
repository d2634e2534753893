#pragma once
// The conversion of one loaded input, the same for every entry point (the
// command line, the web page, the fuzz target, the stage timer): header
// check and report, frame period estimate, then the slicing walk encoding
// each chip's frames into the outputs, which are completed all or none.

#include "core/conversion_state.h"
#include "estimate/first_walk.h"
#include "output/outputs.h"
#include "psg/output_format.h"

// Runs on a state whose file_bytes, output names and options are set.
// Returns the exit status: 1 after "not a vaild VGM file!" or an output that
// could not be written, else 0. histogram keeps the intervals the estimate
// was made from; frame_period is left at the period the frames were cut at.
// The outputs are in the format the options choose (convert/output_formats.h),
// or in the one given.
int convert_loaded(ConversionState& state, const OutputFormat& format, Outputs& outputs,
                   IntervalHistogram& histogram);
int convert_loaded(ConversionState& state, Outputs& outputs, IntervalHistogram& histogram);
int convert_loaded(ConversionState& state, Outputs& outputs);

// The second half on its own, for a state whose header has been read and
// whose frame period has been estimated: the slicing walk of its options'
// mode into one output per name, written by the format, and the outputs
// completed; false, after the line that says why, when an output could not
// be written.
bool encode_outputs(const ConversionState& state, const OutputFormat& format, Outputs& outputs);
bool encode_outputs(const ConversionState& state, Outputs& outputs);
