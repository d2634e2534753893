#pragma once

#include <array>
#include <cstddef>

namespace ay {

// The output of the AY-3-8910's logarithmic digital-to-analogue converter for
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

// The YM2149's converter takes a 5-bit code, 0 to 31, normalised to code 31
// (ayumi's YM table, MIT licence; measured YM2203 levels into 1 kOhm agree
// with it within 0.002). About 1.5 dB a code near the top; codes 0 and 1 are
// the same level.
inline constexpr std::array<float, 32> kYmLevels{
    0.0f,             0.0f,             0.00465400167849f, 0.00772106507973f,
    0.0109559777218f, 0.0139620050355f, 0.0169985503929f,  0.0200198367285f,
    0.024368657969f,  0.029694056611f,  0.0350652323186f,  0.0403906309606f,
    0.0485389486534f, 0.0583352407111f, 0.0680552376593f,  0.0777752346075f,
    0.0925154497597f, 0.111085679408f,  0.129747463188f,   0.148485542077f,
    0.17666895552f,   0.211551079576f,  0.246387426566f,   0.281101701381f,
    0.333730067903f,  0.400427252613f,  0.467383840696f,   0.53443198291f,
    0.635172045472f,  0.75800717174f,   0.879926756695f,   1.0f};

// A fixed level v of R8-R10 drives the YM2149's converter with code 2v + 1:
// its four bits are the code's top four and the lowest is always 1.
constexpr std::size_t ym_code_of_fixed_level(std::size_t level) { return 2 * level + 1; }

inline constexpr std::array<float, 16> kYmFixedLevels = [] {
  std::array<float, 16> levels{};
  for (std::size_t v = 0; v < levels.size(); ++v) levels[v] = kYmLevels[ym_code_of_fixed_level(v)];
  return levels;
}();

}  // namespace ay
