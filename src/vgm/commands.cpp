/*
 * Prints an opcode and its offset in hex to standard output.
 */
#include "vgm/commands.h"

#include <cstdio>

namespace vgm {

// %X reads an unsigned int, hence both casts; opcode 5 prints as 05.
void report_unknown_opcode(std::uint8_t opcode, std::uint64_t pos) {
  std::printf("unknown opcode %02X at offset %X!\n", static_cast<unsigned>(opcode), static_cast<unsigned>(pos));
}

}  // namespace vgm
