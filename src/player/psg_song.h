#pragma once
// A PSG file read for playback: its frames of (register, value) writes.
//
// The file: "PSG" 0x1A and twelve more header bytes, then the stream. A file
// without that magic is read as a stream from its first byte. In the stream,
// 0xFF begins a frame, 0xFE n is 4 n 0xFF bytes, 0xFD ends the music, and a
// byte r below 0xFD is a register number followed by its value. Writes before
// any 0xFF begin frame 0 themselves; so do both tickdump's files, whose stream
// starts with an 0xFF, and files that start straight with writes. A write of 0
// to register 14 as a frame's first write marks the loop frame: a marker, not
// a write to play. A stream cut inside a pair or a skip drops that command.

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
