#include "vgm/commands.h"

#include <algorithm>
#include <cstdio>

namespace vgm {
namespace {

void report_unknown_opcode(std::uint8_t opcode, std::uint64_t pos) {
  std::printf("unknown opcode %02X at offset %X!\n", static_cast<unsigned>(opcode),
              static_cast<unsigned>(pos));
}

}  // namespace

CommandReader::CommandReader(const ConversionState& state)
    : CommandReader(state, state.data_pos, state.end_pos) {}

CommandReader::CommandReader(const ConversionState& state, std::uint64_t from, std::uint64_t to)
    : bytes_(state.file_bytes), pos_(from), limit_(std::min<std::uint64_t>(to, state.file_bytes.size())) {}

bool CommandReader::stop() {
  const std::uint8_t opcode = bytes_[pos_];
  if (kOpcodeLookup[opcode].kind == CommandKind::unknown) {
    report_unknown_opcode(opcode, pos_);
    stopped_at_unknown_ = true;
  }
  limit_ = pos_;
  return false;
}

}  // namespace vgm
