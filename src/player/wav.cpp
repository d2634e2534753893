/*
 * Builds a WAV file in a byte vector by appending: the header goes first, its sizes worked out
 * from a frame count given up front, so the samples appended after it must add up to that count.
 */
#include "player/wav.h"

namespace player {

namespace {

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;

// The array reference accepts only four-character literals; their terminating zero is not copied.
void append_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Shifts put the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  append_u16(out, static_cast<std::uint16_t>(value));
  append_u16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

void append_wav_header(std::vector<std::uint8_t>& out, std::uint32_t sample_frames, std::uint32_t sample_rate) {
  const std::uint32_t data_size = sample_frames * kBlockAlign;  // the caller keeps it below 4 GiB
  append_tag(out, "RIFF");
  // Counts all that follows this field, hence 8 less for the tag and the field itself: 100 frames
  // give 36 + 400 = 436.
  append_u32(out, static_cast<std::uint32_t>(kWavHeaderSize - 8) + data_size);
  append_tag(out, "WAVE");
  append_tag(out, "fmt ");
  append_u32(out, 16);  // the size of the format chunk that follows
  append_u16(out, kPcm);
  append_u16(out, kChannels);
  append_u32(out, sample_rate);
  append_u32(out, sample_rate * kBlockAlign);
  append_u16(out, kBlockAlign);
  append_u16(out, kBitsPerSample);
  append_tag(out, "data");
  append_u32(out, data_size);
}

void append_samples(std::vector<std::uint8_t>& out, std::span<const std::int16_t> samples) {
  const std::size_t start = out.size();
  out.resize(start + 2 * samples.size());
  // Taken after the resize, which may move the buffer.
  std::uint8_t* bytes = out.data() + start;
  for (const std::int16_t sample : samples) {
    *bytes++ = static_cast<std::uint8_t>(sample & 0xFF);
    *bytes++ = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8);
  }
}

}  // namespace player
