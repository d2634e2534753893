#pragma once
// The plain sentences a file's card adds to its report: what a file that is
// no VGM log seems to be, by its first bytes, and where a conversion's walk
// stopped before the end of the log's data, with how much that leaves out.

#include <cstdint>
#include <span>
#include <string>

#include "core/conversion_state.h"
#include "vgm/commands.h"

// bytes: the file as loaded (inflated when gzip says so).
std::string not_vgm_note(std::span<const std::uint8_t> bytes, bool gzip);

// Empty when the walk went as far as the log's data: its end marker, or the
// end the header declares.
std::string walk_stop_note(const ConversionState& state, vgm::WalkStop stop);
