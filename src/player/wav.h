#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace player {

// The 44-byte header of a 16-bit PCM stereo WAV file holding `sample_frames`
// frames, then the samples, all little-endian.
inline constexpr std::size_t kWavHeaderSize = 44;
void append_wav_header(std::vector<std::uint8_t>& out, std::uint32_t sample_frames, std::uint32_t sample_rate);
void append_samples(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples);

}  // namespace player
