#pragma once
// The machines a PSG is most often played on, with the clock of their
// AY-3-8910, for --clock's help and the page's list of machines alike; and
// the frame rates of their television standards.

#include <array>
#include <cstdint>
#include <string_view>

struct Machine {
  std::string_view name;
  std::uint32_t ay_clock;  // Hz
};

inline constexpr std::array<Machine, 4> kMachines{{
    {"ZX Spectrum 128", 1773400},
    {"MSX", 1789772},
    {"Amstrad CPC", 1000000},
    {"Atari ST", 2000000},
}};

// The clock a PSG is played at when nothing names one: the ZX Spectrum 128's.
inline constexpr std::uint32_t kDefaultAyClock = kMachines[0].ay_clock;

// Frames a second of the television standards: PAL, then NTSC.
inline constexpr std::array<std::uint32_t, 2> kTelevisionRates{50, 60};
