#pragma once
// A PSG file read for conversion to VGM, in two passes that hold nothing but
// their place in the file: a scan that checks every byte and counts, and a
// cursor that hands out the writes of one frame after another. Unlike the
// player's reader, which plays what it can, the scan refuses a damaged file,
// so that no VGM is written from half a command.
//
// The grammar and the loop mark are core/psg_grammar.h's. The scan takes
// only a file with the whole header, and registers 0 to 0x7F, which a VGM
// write holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace to_vgm {

inline constexpr std::uint64_t kNoLoop = UINT64_MAX;
inline constexpr std::size_t kNoMark = SIZE_MAX;

struct PsgScan {
  std::uint64_t frame_count = 0;  // every frame begun, written or not
  std::uint64_t write_count = 0;  // register, value pairs, the loop mark included
  std::uint64_t loop_frame = kNoLoop;
  std::size_t loop_mark_at = kNoMark;  // offset of the mark in the file
  std::string failure;                 // empty when the whole file was read
};

PsgScan scan_psg(std::span<const std::uint8_t> file);

// Walks a file that scan_psg accepted, frame by frame from frame 0.
class PsgFrameCursor {
 public:
  // The write at offset skipped (a loop mark) is not handed out.
  PsgFrameCursor(std::span<const std::uint8_t> file, std::size_t skipped);

  // Appends each write of this frame as an 0xA0 command, its register byte
  // or'ed with chip_bit; frames are asked for in order.
  void put_frame(std::uint64_t frame, std::uint8_t chip_bit, std::vector<std::uint8_t>& vgm);

 private:
  void put_write(std::uint8_t reg, std::uint8_t value, std::uint8_t chip_bit, std::vector<std::uint8_t>& vgm);

  std::span<const std::uint8_t> file_;
  std::size_t at_;
  std::size_t skipped_;
  std::uint64_t begun_ = 0;  // frames begun so far
};

}  // namespace to_vgm
