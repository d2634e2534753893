#pragma once
// The one record of a run: the input bytes, what the header says about them,
// the source found, the estimate, and the output paths. The frames and the
// PSG streams are not kept here: the slicer hands each closed frame to the
// encoder, which streams it into its output, so that memory never follows the
// size of the output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/chips.h"
#include "core/options.h"
#include "io/input_allocator.h"

using ByteArray = std::vector<std::uint8_t>;

// One frame's AY writes for one chip, as the slicer closes it.
struct FrameRecord {
  std::int32_t frame = 0;                // counted from 0 at the start of the sound data
  bool loop = false;                     // the loop point lies in this frame
  std::span<const std::uint8_t> writes;  // register (0..127), value, register, value, ...
};

struct ConversionState {
  InputBytes file_bytes;                  // the whole input file, never changed once loaded
  std::span<const std::uint8_t> header;   // the header fields read: the first 0x78 bytes of file_bytes, or fewer
  std::uint32_t loop_pos = 0;             // absolute offset of the loop command; 0: no loop
  std::uint32_t data_pos = 0;             // absolute offset of the first command
  std::uint32_t end_pos = 0;              // absolute offset just past the data, as declared
  bool dual = false;                      // two chips of the source found
  FoundSource source;                     // the chip whose writes are converted, and its clocks
  SsgSource ssg;                          // kind none: no SSG was found
  std::uint32_t ay_clock = 0;             // Hz, the header's AY-3-8910 clock
  double frame_period = 0.0;              // samples at 44100 Hz per frame: the estimate, or the rate asked for
  // Found by the first walk (estimate/first_walk.h) for the walk that keeps the log's time:
  std::uint64_t first_tick = 0;           // samples up to the end of the first tick; 0: no tick
  std::string single_name;                // output path in single-chip mode
  std::array<std::string, 2> dual_names;  // output paths of chip 0 and chip 1 in dual mode
  ConversionOptions options;              // set before the conversion
};
