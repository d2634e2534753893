#pragma once
// The one record of a run: the input bytes, what the header says about them,
// the timing constants and estimate, and the output paths. The frames and the
// PSG streams are not kept here: the slicer hands each closed frame to the
// encoder, which streams it into its output, so that memory never follows the
// size of the output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/input_allocator.h"

using ByteArray = std::vector<std::uint8_t>;

// One frame's AY writes for one chip, as the slicer closes it.
struct FrameRecord {
  std::int32_t frame = 0;                // counted from 0 at the start of the sound data
  bool loop = false;                     // the loop point lies in this frame
  std::span<const std::uint8_t> writes;  // register (0..127), value, register, value, ...
};

// What a run asks of each conversion beyond the specified one: all off by default.
struct ConversionOptions {
  bool keep_time = false;   // frames placed by the log's absolute time (slice_keeping_time)
  double frame_rate = 0.0;  // Hz to slice at instead of the estimate; 0: the estimate
  bool timing = false;      // report how far the PSG's time is from the log's
  bool ssg = false;         // the SSG of an OPN chip instead of the AY-3-8910 writes
  std::uint32_t target_clock = 0;  // Hz of the machine the PSG is for; 0: periods kept as written
};

// The chips whose SSG (an AY-3-8910-compatible generator) can be converted,
// in the order they are looked for.
enum class OpnKind : std::uint8_t { none, ym2203, ym2608, ym2610 };

// Where the SSG writes of a file are, decided once from its header and the
// commands before the music starts.
struct SsgSource {
  OpnKind kind = OpnKind::none;
  std::array<std::uint8_t, 2> opcodes{};  // the port-0 write command of chip 0 and of chip 1
  std::uint8_t registers = 16;            // registers below this reach the SSG
  std::uint32_t chip_clock = 0;           // Hz, the chip's input clock
  // Prescaler select bits of each chip when the music starts (see vgm/ssg.h).
  std::array<std::uint8_t, 2> start_select{};
  // Offset of the first 0x61-0x63 wait that lets time pass: prescaler writes before it
  // set the clock the music starts at, those after it change it.
  std::uint64_t music_start = 0;
  bool several_kinds = false;  // the file holds another OPN chip too, left out
};

struct ConversionState {
  InputBytes file_bytes;                  // the whole input file, never changed once loaded
  std::span<const std::uint8_t> header;   // the header fields read: the first 0x78 bytes of file_bytes, or fewer
  std::uint32_t loop_pos = 0;             // absolute offset of the loop command; 0: no loop
  std::uint32_t data_pos = 0;             // absolute offset of the first command
  std::uint32_t end_pos = 0;              // absolute offset just past the data, as declared
  bool dual = false;                      // two AY-3-8910 chips (two SSGs when ssg.kind is set)
  SsgSource ssg;                          // kind none: the AY-3-8910 writes (0xA0) are converted
  double frame_period = 0.0;              // samples at 44100 Hz per frame: the estimate, or the rate asked for
  float update_rate_limit = 0.0F;         // Hz; waits shorter than 44100 / this never close an interval alone
  float period_limit = 0.0F;              // samples; the longest frame period an estimate ends with
  float base_share = 0.0F;                // share of all intervals a base candidate must exceed
  float keep_share = 0.0F;                // intervals at or below this share are ignored
  float multiple_ratio = 0.0F;            // intervals longer than this many bases count as multiples
  std::string single_name;                // output path in single-chip mode
  std::array<std::string, 2> dual_names;  // output paths of chip 0 and chip 1 in dual mode
  ConversionOptions options;              // set before the conversion
};

// The fixed tuning of the timing stages; the driver assigns it after the header report.
inline void assign_tuning_values(ConversionState& state) {
  state.period_limit = 1102.5F;
  state.update_rate_limit = 400.0F;
  state.keep_share = 0.005F;
  state.base_share = 0.01F;
  state.multiple_ratio = 1.5F;
}
