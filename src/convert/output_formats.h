#pragma once
// The output formats of the program, and the one a conversion's options
// choose: the only place that chooses it.

#include <string_view>
#include <vector>

#include "core/options.h"
#include "psg/output_format.h"

// The format options.output_format names; PSG when it names none.
const OutputFormat& output_format(const ConversionOptions& options);
// The format of this name ("psg", "ym"), or nullptr when there is none.
const OutputFormat* output_format_named(std::string_view name);
// The table's own copy of a format's name, which the options may keep;
// empty when no format has the name.
std::string_view output_format_name(std::string_view name);
// Every format's name, the first PSG, the format of a run that asks for none.
std::vector<std::string_view> output_format_names();
