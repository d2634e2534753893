#pragma once
// The output formats of the program, and the one a conversion's options
// choose: the only place that chooses it.

#include "core/options.h"
#include "psg/output_format.h"

const OutputFormat& output_format(const ConversionOptions& options);
