#pragma once
// A PSG file read for conversion to VGM: which frames hold which writes, how
// many frames the music lasts and where it loops, with every byte accounted
// for: unlike the player's reader, which plays what it can, a damaged file is
// refused here, so that no VGM is written from half a command.
//
// The file: "PSG" 0x1A and twelve more header bytes, then the stream. In the
// stream, 0xFF begins a frame, 0xFE n begins 4 n frames, 0xFD ends the music,
// and a byte r below 0xFD is a register number followed by its value. Writes
// before any 0xFF begin frame 0 themselves. The first write of 0 to R14 that
// opens a frame marks the loop frame: it is the converter's mark, not a write;
// every other R14 write is kept. The mark stays among the loop frame's
// writes: with two files, only one of them can give the loop.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace to_vgm {

inline constexpr std::uint64_t kNoLoop = UINT64_MAX;

// Writes of one frame that follow one another in the file (an 0xFE 0 may
// part a frame's writes in two): register, value pairs.
struct PsgFrame {
  std::uint64_t index = 0;
  std::span<const std::uint8_t> writes;
  bool loop_mark = false;  // the writes begin with the loop mark
};

struct PsgFrames {
  std::vector<PsgFrame> written;     // the writes, in order: of each frame that has some
  std::uint64_t frame_count = 0;     // every frame begun, written or not
  std::uint64_t loop_frame = kNoLoop;
  std::string failure;               // empty when the whole file was read
};

// The frames keep spans into file: it must outlive them.
PsgFrames read_psg_frames(std::span<const std::uint8_t> file);

}  // namespace to_vgm
