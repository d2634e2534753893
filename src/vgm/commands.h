#pragma once
// The VGM command stream: one opcode byte and a fixed number of operands.

#include <cstdint>
#include <span>

#include "driver/conversion_state.h"

namespace vgm {

enum class CommandKind : std::uint8_t {
  unknown,     // not a command this program knows: the walk stops
  end,         // 0x66, end of the sound data
  skip,        // another chip's command
  wait,        // 0x61, 0x62, 0x63: a wait that may close a frame
  short_wait,  // 0x70-0x7F: 1 to 16 samples, never a frame on its own
  ay_write,    // 0xA0: AY-3-8910 register write
};

struct Command {
  std::uint32_t pos = 0;  // absolute offset of the opcode
  std::uint8_t opcode = 0;
  std::uint8_t length = 0;  // bytes, opcode included
  CommandKind kind = CommandKind::unknown;
  std::uint32_t wait = 0;  // samples at 44100 Hz, for the two wait kinds
  std::uint8_t chip = 0;   // ay_write: bit 7 of the register byte
  std::uint8_t reg = 0;    // ay_write: bits 0-6 of the register byte
  std::uint8_t value = 0;  // ay_write
};

// Length in bytes, opcode included, of a recognised command; 0 for any other opcode.
std::uint8_t command_length(std::uint8_t opcode);

// Decodes the sound data from data_pos on. Both walks over the data are loops
// over next(), each handling waits and writes in its own way.
class CommandReader {
 public:
  explicit CommandReader(const ConversionState& state);

  // Decodes the next command into command and moves past it. False, with
  // nothing decoded, at the end of the data: 0x66, end_pos, the end of the
  // loaded bytes, a command whose operands would reach past the loaded bytes,
  // or an unrecognised opcode, which is reported on standard output.
  bool next(Command& command);

  bool stopped_at_unknown_opcode() const { return stopped_at_unknown_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_;
  std::uint64_t limit_;  // the lesser of end_pos and the loaded size
  bool stopped_at_unknown_ = false;
};

}  // namespace vgm
