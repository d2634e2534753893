#pragma once
// A PSG file read for playback: its frames of (register, value) writes.
//
// The grammar and the loop mark are core/psg_grammar.h's. The player plays
// what it can: a file without the magic is read as a stream from its first
// byte, every register below 0xFD is played (the chip ignores those past its
// own), and a stream cut inside a pair or a skip drops that command.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace player {

struct PsgSong {
  std::vector<std::uint32_t> frame_starts;  // index into writes of each frame's first byte
  std::vector<std::uint8_t> writes;         // register,value pairs of all frames, in order
  std::int32_t loop_frame = -1;             // -1: no loop mark

  std::size_t frame_count() const { return frame_starts.size(); }
  std::span<const std::uint8_t> frame_writes(std::size_t frame) const;
};

// Reading stops after this many frames (23 hours at 50 Hz), so that a small
// file of 0xFE skips cannot ask for gigabytes.
inline constexpr std::size_t kMaxFrames = std::size_t{1} << 22;

// Never fails and never reads out of bounds: damaged input plays what it can.
PsgSong read_psg(std::span<const std::uint8_t> file);

}  // namespace player
