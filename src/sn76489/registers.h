#pragma once
// The SN76489's registers and the bytes that write them: the state the chip
// model plays and the mapping onto an AY reads. Header only, so that the
// player's chip and the converter share one decoding of the write bytes.

#include <array>
#include <cstdint>

namespace sn76489 {

// What the chip variant does differently, as a log's header describes it.
struct Variant {
  std::uint16_t noise_taps = 0x0009;  // the bits whose parity feeds white noise back
  std::uint8_t shift_register_width = 16;  // taken as 1..32
  bool zero_period_is_1024 = false;   // TI's parts; Sega's copy holds its output instead
  bool game_gear_stereo_off = false;  // stereo writes ignored: every voice on both sides
  bool xnor_noise = false;            // white noise feeds back the parity's complement
};

inline constexpr std::uint8_t kOff = 15;  // the attenuation that silences a voice
inline constexpr std::uint8_t kNoiseVoice = 3;
inline constexpr std::uint8_t kWhiteNoise = 0x04;  // noise control bit 2 (FB)
inline constexpr std::uint8_t kRateBits = 0x03;    // noise control bits 1-0 (NF)
inline constexpr std::uint8_t kRateOfTone2 = 3;    // NF 3: the noise shifts at tone 2's rate
inline constexpr std::uint8_t kBothSides = 0xFF;   // stereo: every voice left and right

struct Registers {
  std::array<std::uint16_t, 3> tone{};                // N, 10 bits
  std::array<std::uint8_t, 4> attenuation{15, 15, 15, 15};  // voices 0-2, then the noise
  std::uint8_t noise_control = 0;                     // 3 bits
  std::uint8_t stereo = kBothSides;  // bits 7-4 voices 3-0 left, bits 3-0 voices 3-0 right

  bool operator==(const Registers&) const = default;
};

constexpr int shift_register_width(const Variant& variant) {
  return variant.shift_register_width < 1 ? 1 : variant.shift_register_width > 32 ? 32 : variant.shift_register_width;
}

// The tone counter's reload value in effect: 0 for Sega's held output.
constexpr std::uint32_t effective_period(std::uint16_t n, const Variant& variant) {
  return n == 0 && variant.zero_period_is_1024 ? 1024u : n;
}

// The noise counter's reload value: 16, 32, 64, or tone 2's (0: no shifts).
constexpr std::uint32_t noise_counter(const Registers& registers, const Variant& variant) {
  const unsigned rate = registers.noise_control & kRateBits;
  return rate == kRateOfTone2 ? effective_period(registers.tone[2], variant) : 16u << rate;
}

constexpr bool on_left(const Registers& registers, unsigned voice) { return (registers.stereo >> (4 + voice)) & 1u; }
constexpr bool on_right(const Registers& registers, unsigned voice) { return (registers.stereo >> voice) & 1u; }

enum class Written : std::uint8_t { nothing, tone, attenuation, noise_control };

// The register the last latch byte named; none before the first.
struct Latch {
  std::uint8_t voice = 0;
  bool volume = false;
  bool latched = false;
};

// One write byte. A latch byte (bit 7 set) names a voice and register and
// sets its low bits; a data byte sets the high 6 bits of a latched tone, or
// the whole of a latched volume or noise control. A data byte before any
// latch has nowhere to go and is ignored. Noise control keeps 3 bits: the
// fourth a latch carries means nothing to the chip.
constexpr Written write_byte(Registers& registers, Latch& latch, std::uint8_t byte) {
  const bool is_latch = (byte & 0x80u) != 0;
  if (is_latch) latch = Latch{static_cast<std::uint8_t>((byte >> 5) & 3u), (byte & 0x10u) != 0, true};
  if (!latch.latched) return Written::nothing;
  const auto low = static_cast<std::uint8_t>(byte & 0x0Fu);
  if (latch.volume) {
    registers.attenuation[latch.voice] = low;
    return Written::attenuation;
  }
  if (latch.voice == kNoiseVoice) {
    registers.noise_control = static_cast<std::uint8_t>(low & 0x07u);
    return Written::noise_control;
  }
  std::uint16_t& n = registers.tone[latch.voice];
  n = is_latch ? static_cast<std::uint16_t>((n & 0x3F0u) | low)
               : static_cast<std::uint16_t>((n & 0x00Fu) | (byte & 0x3Fu) << 4);
  return Written::tone;
}

}  // namespace sn76489
