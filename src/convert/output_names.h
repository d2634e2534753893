#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/conversion_state.h"
#include "psg/output_format.h"

// Derives single_name and dual_names: the input path cut before its first
// ".vgm" (case-sensitive, directory parts included) plus the format's
// extension, such as ".psg", ".1.psg", ".2.psg". The format is the one the
// state's options choose, or the one given.
void build_output_names(ConversionState& state, std::string_view input_path);
void build_output_names(ConversionState& state, std::string_view input_path, const OutputFormat& format);
// The same for a file found in a folder: the ".vgm" is looked for in the
// file's own name only (after the last '/'), so that its outputs stay beside
// it whatever its folders are called.
void build_output_names_in_folder(ConversionState& state, std::string_view input_path);

// The path the outputs are named from: a gzip file named X.vgz gets the outputs
// of X.vgm (X.VGZ those of X.VGM), the VGM file it holds; any other file keeps
// the naming rule of its own name.
std::string name_for_outputs(const std::string& path, bool gzip);

// The files a conversion writes, chip 0's first: single_name, or both dual
// names in dual mode.
std::span<const std::string> output_names(const ConversionState& state);
