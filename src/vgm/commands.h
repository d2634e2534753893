#pragma once
// The VGM command stream: one opcode byte and a fixed number of operands.

#include <array>
#include <cstdint>
#include <span>

#include "driver/conversion_state.h"

namespace vgm {

// The order matters: the kinds up to `end` stop a walk.
enum class CommandKind : std::uint8_t {
  unknown,     // not a command this program knows: the walk stops
  end,         // 0x66, end of the sound data
  skip,        // another chip's command
  wait,        // 0x61, 0x62, 0x63: a wait that may close a frame
  short_wait,  // 0x70-0x7F: 1 to 16 samples, never a frame on its own
  ay_write,    // 0xA0: AY-3-8910 register write
};

struct OpcodeInfo {
  std::uint8_t length = 0;  // bytes, opcode included; 0 when unrecognised
  CommandKind kind = CommandKind::unknown;
};

namespace detail {

struct OpcodeRange {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t length;
  CommandKind kind;
};

using enum CommandKind;

// Every opcode not listed is unrecognised: among them data blocks (0x67) and
// the stream commands other than 0x94, whose lengths vary.
inline constexpr std::array<OpcodeRange, 14> kOpcodeRanges{{
    {0x30, 0x3F, 2, skip},        // reserved, one operand
    {0x40, 0x4E, 3, skip},        // reserved / Mikey, two operands
    {0x4F, 0x4F, 2, skip},        // Game Gear stereo
    {0x50, 0x50, 2, skip},        // SN76489 write
    {0x51, 0x5F, 3, skip},        // YM2413, YM2612, YM2151, ... writes
    {0x61, 0x61, 3, wait},        // wait n samples, 16-bit little-endian operand
    {0x62, 0x62, 1, wait},        // wait 735 samples, a 60th of a second
    {0x63, 0x63, 1, wait},        // wait 882 samples, a 50th of a second
    {0x66, 0x66, 1, end},         // end of sound data
    {0x70, 0x7F, 1, short_wait},  // wait (low nibble + 1) samples
    {0x94, 0x94, 2, skip},        // stop DAC stream
    {0xA0, 0xA0, 3, ay_write},    // AY-3-8910 write: register (bit 7: second chip), value
    {0xA1, 0xBF, 3, skip},        // other chips' register writes
    {0xC0, 0xDF, 4, skip},        // other chips' memory writes
}};

constexpr std::array<OpcodeInfo, 256> build_opcode_lookup() {
  std::array<OpcodeInfo, 256> lookup{};
  for (const OpcodeRange& range : kOpcodeRanges) {
    for (unsigned opcode = range.first; opcode <= range.last; ++opcode) {
      lookup[opcode] = {range.length, range.kind};
    }
  }
  return lookup;
}

}  // namespace detail

// Indexed by opcode; built from the table above at compile time.
inline constexpr std::array<OpcodeInfo, 256> kOpcodeLookup = detail::build_opcode_lookup();

// Length in bytes, opcode included, of a recognised command; 0 for any other opcode.
constexpr std::uint8_t command_length(std::uint8_t opcode) { return kOpcodeLookup[opcode].length; }

// A decoded command; its bytes lie inside the loaded file.
struct Command {
  const std::uint8_t* bytes = nullptr;  // the opcode, then the operands
  std::uint32_t pos = 0;                // absolute offset of the opcode
  CommandKind kind = CommandKind::unknown;

  std::uint8_t opcode() const { return bytes[0]; }
  // Samples at 44100 Hz, for the two wait kinds.
  std::uint32_t wait() const {
    switch (bytes[0]) {
      case 0x61: return static_cast<std::uint32_t>(bytes[1] | bytes[2] << 8U);  // 0x0372 = 882
      case 0x62: return 735;                                                   // a 60th of a second
      case 0x63: return 882;                                                   // a 50th of a second
      default: return (bytes[0] & 0x0FU) + 1U;                                 // 0x70-0x7F: 1 to 16
    }
  }
  // For ay_write: bit 7 of the register byte selects the second chip.
  std::uint8_t chip() const { return static_cast<std::uint8_t>(bytes[1] >> 7U); }
  std::uint8_t reg() const { return static_cast<std::uint8_t>(bytes[1] & 0x7FU); }
  std::uint8_t value() const { return bytes[2]; }
};

// Decodes the sound data from data_pos on. Both walks over the data are loops
// over next(), each handling waits and writes in its own way.
class CommandReader {
 public:
  explicit CommandReader(const ConversionState& state);
  // The commands from `from` up to `to`, a range an earlier walk has passed.
  CommandReader(const ConversionState& state, std::uint64_t from, std::uint64_t to);

  // Decodes the next command into command and moves past it. False, with
  // nothing decoded, at the end of the data: 0x66, end_pos, the end of the
  // loaded bytes, a command whose operands would reach past the loaded bytes,
  // or an unrecognised opcode, which is reported on standard output.
  bool next(Command& command) {
    if (pos_ >= limit_) return false;
    const OpcodeInfo info = kOpcodeLookup[bytes_[pos_]];
    // Operands past end_pos but inside the file are read as usual; a command
    // cut off by the end of the file ends the data silently.
    if (info.kind <= CommandKind::end || pos_ + info.length > bytes_.size()) return stop();
    command = {bytes_.data() + pos_, static_cast<std::uint32_t>(pos_), info.kind};
    pos_ += info.length;
    return true;
  }

  bool stopped_at_unknown_opcode() const { return stopped_at_unknown_; }

 private:
  bool stop();

  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_;
  std::uint64_t limit_;  // the lesser of end_pos and the loaded size
  bool stopped_at_unknown_ = false;
};

}  // namespace vgm
