#pragma once
// The time base of every VGM wait and of every period in this program:
// samples at 44100 a second.

#include <cstdint>

inline constexpr std::uint32_t kVgmSamplesPerSecond = 44100;
inline constexpr double kVgmSampleRate = kVgmSamplesPerSecond;
