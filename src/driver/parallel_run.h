#pragma once
// The schedulers of a run over several inputs: one file after the other,
// or several at once on worker threads (--jobs), each file's report kept
// whole and printed in the order of the inputs, so that a run prints what
// it prints one file at a time. Both draw the progress line and end with
// the summary. May include the conversion of one input, the claims, the
// report's output, the progress line and the signals.

#include <vector>

#include "core/options.h"
#include "driver/run_inputs.h"

// Converts the inputs with as many files at once as asked_jobs (0: as many
// as the machine has cores), never more than there are files or kMostJobs.
// Returns the run's status.
int convert_each(const std::vector<RunInput>& inputs, unsigned asked_jobs, const ConversionOptions& options);
