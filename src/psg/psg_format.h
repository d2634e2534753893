#pragma once
// The PSG format: its 17-byte preamble in front of each chip's stream, and
// its row of the output formats.

#include <array>
#include <cstdint>

#include "output/sink.h"
#include "psg/output_format.h"

namespace psg {

// "PSG", 0x1A, twelve zero bytes, then 0xFF: the start of frame 0.
inline constexpr std::array<std::uint8_t, 17> kPreamble{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 0, 0, 0xFF};

// Files named ".psg", plain or compact as options.psg_encoding asks.
extern const OutputFormat kFormat;

}  // namespace psg

// Starts a PSG file in sink: every output begins with the preamble.
inline void put_preamble(OutputSink& sink) { sink.put(psg::kPreamble); }
