#pragma once

#include <array>
#include <cstdint>

#include "driver/conversion_state.h"

namespace psg {

// "PSG", 0x1A, twelve zero bytes, then 0xFF: the start of frame 0.
inline constexpr std::array<std::uint8_t, 17> kPreamble{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 0, 0, 0xFF};

}  // namespace psg

// Writes one PSG file per chip in use: single_name from stream 0, or
// dual_names[0] and dual_names[1] from streams 0 and 1. On the first failure
// prints one line naming the path and the reason, removes that file if it was
// opened, writes no later file and returns false.
bool write_outputs(const ConversionState& state);
