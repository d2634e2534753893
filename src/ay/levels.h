#pragma once

#include <array>

namespace ay {

// The output of the chip's logarithmic digital-to-analogue converter for
// levels 0 to 15, normalised to level 15: a widely used table derived from
// measurements of real AY-3-8910 chips (the one the ayumi emulator uses, MIT
// licence). About 3 dB a step near the top, uneven below. The channels of a
// real machine, joined through resistors, do not add exactly; a plain sum of
// these values is the usual approximation, and the one made here.
inline constexpr std::array<float, 16> kLevels{
    0.0f,           0.00999465934234f, 0.0144502937362f, 0.0210574502174f,
    0.0307011520562f, 0.0455481803616f, 0.0644998855573f, 0.107362478065f,
    0.126588845655f, 0.20498970016f,   0.292210269322f,  0.372838941024f,
    0.492530708782f, 0.635324635691f,  0.805584802014f,  1.0f};

}  // namespace ay
