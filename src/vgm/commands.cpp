#include "vgm/commands.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vgm {
namespace {

struct OpcodeRange {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t length;
  CommandKind kind;
};

using enum CommandKind;

// Every opcode not listed is unrecognised: among them data blocks (0x67) and
// the stream commands other than 0x94, whose lengths vary.
constexpr std::array<OpcodeRange, 14> kOpcodeRanges{{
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

void report_unknown_opcode(std::uint8_t opcode, std::uint64_t pos) {
  std::printf("unknown opcode %02X at offset %X!\n", static_cast<unsigned>(opcode),
              static_cast<unsigned>(pos));
}

}  // namespace

constinit const std::array<OpcodeInfo, 256> kOpcodeLookup = build_opcode_lookup();

CommandReader::CommandReader(const ConversionState& state)
    : bytes_(state.file_bytes),
      pos_(state.data_pos),
      limit_(std::min<std::uint64_t>(state.end_pos, state.file_bytes.size())) {}

bool CommandReader::stop() {
  const std::uint8_t opcode = bytes_[pos_];
  if (kOpcodeLookup[opcode].kind == unknown) {
    report_unknown_opcode(opcode, pos_);
    stopped_at_unknown_ = true;
  }
  limit_ = pos_;
  return false;
}

}  // namespace vgm
