#pragma once
// What the claims of a run (output_claims.h) start from: every output each
// input could write, known from its name before any input is loaded, with
// the key of the file it names (same_file.h). May include the naming of
// outputs, the run's inputs and io/.

#include <vector>

#include "core/options.h"
#include "driver/output_claims.h"
#include "driver/run_inputs.h"

// Every output path an input could write, whether it is gzip or not, one
// chip or two, each with the key of the file it names, and the key of the
// input itself; none for the inputs that are no files. Every folder's way of comparing names is learnt before
// the first key, so that each folder compares all its names one way.
// The names are those of the format the options choose.
std::vector<OutputClaims::Input> output_candidates(const std::vector<RunInput>& inputs,
                                                   const ConversionOptions& options);
