#pragma once
// The YM format: an uncompressed YM6 file per chip, its frames interleaved
// register by register behind a header that counts them, and its row of the
// output formats.

#include <cstdint>

#include "psg/output_format.h"
#include "ym/ym_frames.h"

namespace ym {

// Files named ".ym". Every chip's frames are held until the walk's end.
extern const OutputFormat kFormat;

// kFormat's writing, with a chip allowed at most frame_limit frames: a chip
// with more, or more than memory holds, leaves every file unwritten.
vgm::WalkStop write_files(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures,
                          std::uint64_t frame_limit = kFrameLimit);

}  // namespace ym
