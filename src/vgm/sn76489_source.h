#pragma once
// The SN76489 as a source kind (vgm/source_kinds.h): its writes (0x50, 0x30
// for a second chip; 0x4F and 0x3F the Game Gear stereo) decoded into each
// chip's registers and mapped onto an AY-3-8910 (sn_to_ay/mapping.h) at the
// target clock, --clock or the ZX Spectrum 128's. The AY writes are made for
// that clock already: the source's clocks are the target's, so the
// retuning keeps every period as it is.
//
// What the AY cannot do, and what is done instead:
// - A write to the noise register restarts the SN's noise pattern, but an
//   AY restarts neither its noise nor a tone's phase (periodic noise plays
//   as a tone): such a write becomes AY writes only where it changes the
//   mapped registers. A repeated periodic-noise note keeps the tone's phase,
//   which only the waveform's start would show, not its pitch or level.
// - The mapping is made once for each stretch of writes between two waits
//   (writes there sound at one time), and only the registers that changed
//   are written, at the place of the stretch's last write of that chip.
// - A frame whose writes outgrow the slicer's buffer is read again from the
//   stretch that did not fit: that stretch's writes come again, the ones
//   the frame holds already among them, to the same values.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/conversion_state.h"
#include "sn76489/registers.h"
#include "vgm/source_kinds.h"

namespace vgm {

inline constexpr std::uint32_t kSnClockField = 0x0C;  // bits 0-29 Hz, bit 30 two chips, bits 31+30 a T6W28
inline constexpr std::uint32_t kSnTapsField = 0x28;   // 16 bits, from version 1.10 on
inline constexpr std::uint32_t kSnWidthField = 0x2A;  // 8 bits, from version 1.10 on
inline constexpr std::uint32_t kSnFlagsField = 0x2B;  // 8 bits, from version 1.51 on
inline constexpr std::uint32_t kExtraHeaderField = 0xBC;  // from version 1.70 on, counted from 0xBC
inline constexpr std::uint32_t kT6w28Bits = 3U << 30;
// The AY-3-8910 the PSG is for without --clock: the ZX Spectrum 128's, the most common AY machine.
inline constexpr std::uint32_t kDefaultTargetClock = 1773400;

// What the header says of its SN76489s.
struct SnHeader {
  std::array<std::uint32_t, 2> clocks{};  // Hz as written, chip 1 and chip 2 (the same unless the extra header says)
  bool two_chips = false;
  bool t6w28 = false;
  bool clock_divided_by_8 = false;  // flag bit 3: the counters see a clock of an eighth
  sn76489::Variant variant;
};
SnHeader read_sn_header(const ConversionState& state);

// Hz of the AY-3-8910 the PSG is for.
std::uint32_t sn_target_clock(const ConversionState& state);

// FoundSource::approximations of the SN76489: frames of the log's time
// (at the conversion's frame period) in which the approximation sounded,
// and counts of writes.
enum SnCount : std::size_t {
  kToneClampFrames,      // a tone heard at a period clamped to 12 bits
  kNoiseClampFrames,     // white noise heard at a period clamped to 1..31
  kTone2WithNoiseFrames, // tone 2 and the noise heard together on channel C
  kPeriodicNotes,        // writes of periodic noise heard, each a note played as a tone
  kUndeclaredWrites,     // writes to a second chip the header does not declare, left out
};

}  // namespace vgm
