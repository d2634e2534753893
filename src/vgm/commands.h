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

// Indexed by opcode.
extern const std::array<OpcodeInfo, 256> kOpcodeLookup;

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

// Length in bytes, opcode included, of a recognised command; 0 for any other opcode.
inline std::uint8_t command_length(std::uint8_t opcode) { return kOpcodeLookup[opcode].length; }

// Decodes the sound data from data_pos on. Both walks over the data are loops
// over next(), each handling waits and writes in its own way.
class CommandReader {
 public:
  explicit CommandReader(const ConversionState& state);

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
