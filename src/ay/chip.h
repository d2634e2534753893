#pragma once
// One AY-3-8910: its registers, three tone generators, the noise generator,
// the envelope, the logarithmic levels, the mixer, and the path from the
// chip's own rate to the output rate (band-limited steps, then a DC filter).
// Knows nothing of any file format.

#include <array>
#include <cstdint>
#include <span>

namespace ay {

enum class Panning : std::uint8_t { mono, abc };  // abc: A left, B centre, C right

struct ChipSettings {
  std::uint32_t clock_hz = 1773400;
  std::uint32_t sample_rate = 44100;
};

class Chip {
 public:
  explicit Chip(const ChipSettings& settings);

  // 0-13 sound, 14-15 I/O (kept, no sound), 16 and above ignored. A write to
  // R13 restarts the envelope even with the value it already holds.
  void write(std::uint8_t reg, std::uint8_t value);
  void set_muted(int channel, bool muted);  // 0..2 = A..C

  // Adds this chip's output for the next interleaved_stereo.size() / 2 sample
  // frames to the interleaved left,right buffer, each channel A,B,C weighted
  // by its gain on each side.
  void render_add(std::span<float> interleaved_stereo, const std::array<float, 3>& left_gain,
                  const std::array<float, 3>& right_gain);

  const std::array<std::uint8_t, 16>& registers() const { return registers_; }

 private:
  ChipSettings settings_;
  std::array<std::uint8_t, 16> registers_{};
  std::array<bool, 3> muted_{};
};

}  // namespace ay
