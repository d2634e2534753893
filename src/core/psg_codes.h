#pragma once
// The codes of a PSG file, for every part that writes or reads one: the
// encoders, the player, and the way back to VGM.

#include <array>
#include <cstddef>
#include <cstdint>

namespace psg_codes {

inline constexpr std::array<std::uint8_t, 4> kMagic{'P', 'S', 'G', 0x1A};
inline constexpr std::size_t kHeaderSize = 16;      // the magic, then bytes the format leaves 0
inline constexpr std::uint8_t kEndOfFrame = 0xFF;   // one frame ends and the next begins
inline constexpr std::uint8_t kSkip = 0xFE;         // followed by n: 4 n frame ends
inline constexpr std::uint8_t kEndOfMusic = 0xFD;
inline constexpr std::uint8_t kLoopRegister = 14;   // its write of 0 opening a frame marks the loop
inline constexpr std::array<std::uint8_t, 2> kLoopMarker{kLoopRegister, 0x00};

}  // namespace psg_codes
