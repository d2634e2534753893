#pragma once
// A PSG file read for playback: its frames of (register, value) writes.

#include <array>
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

// Never fails and never reads out of bounds: damaged input plays what it can.
PsgSong read_psg(std::span<const std::uint8_t> file);

// Element of a register state that holds 1 when R13 was written in that frame
// (the envelope restarted), else 0. Elements 0-13 are R0-R13; element 15 is 0.
inline constexpr std::size_t kEnvelopeRestarted = 14;

// The registers R0-R13 after each frame, for drawing a piano roll.
std::vector<std::array<std::uint8_t, 16>> register_states(const PsgSong& song);

}  // namespace player
