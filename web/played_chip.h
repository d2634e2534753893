#pragma once
// The chip the page plays PSG files on, as the module and the page both
// name it: the numbers the module takes and gives, and the words the page
// reads for them from the module's facts (facts_in_memory.cpp).

#include <array>
#include <cstddef>
#include <string_view>

enum class ChipKind : int { ay8910 = 0, ym2149 = 1 };
// What names the chip: nothing, the VGM header, the SSG of an OPN chip, or
// an SN76489 mapped onto an AY-3-8910's levels.
enum class ChipOrigin : int { unnamed = 0, header = 1, ssg = 2, sn76489 = 3 };

inline constexpr std::array<std::string_view, 2> kChipKindNames{"ay", "ym"};
inline constexpr std::array<std::string_view, 4> kChipOriginNames{"none", "header", "ssg", "sn76489"};
