#pragma once
// The chip's output stage: each channel's changes as band-limited steps,
// weighted by its gain on each side (the panning), then the DC filter of
// each side, added to an interleaved stereo buffer at the output rate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ay/band_limited_steps.h"
#include "ay/dc_filter.h"

namespace ay {

enum class Panning : std::uint8_t { mono, abc };  // abc: A left, B centre, C right

// Gains of A, B, C on each side; on each side they sum to 1.
struct SideGains {
  std::array<float, 3> left;
  std::array<float, 3> right;
};
SideGains panning_gains(Panning panning);

class OutputStage {
 public:
  explicit OutputStage(std::uint32_t sample_rate);

  // A change of `delta` in channel 0..2's level at `time`, 0 <= time < StepBuffer::kCapacity samples.
  void add_step(std::size_t channel, SampleTime time, float delta) { steps_[channel].add_step(time, delta); }
  // Adds the next interleaved_stereo.size() / 2 samples (at most
  // StepBuffer::kCapacity) to the buffer and moves on past them.
  void mix_into(std::span<float> interleaved_stereo, const std::array<float, 3>& left_gain,
                const std::array<float, 3>& right_gain);

 private:
  void mix_changes(std::size_t count, const std::array<float, 3>& left_gain, const std::array<float, 3>& right_gain);
  void filter_changes_into(std::span<float> interleaved_stereo, std::size_t first);
  void filter_one_side_into(std::span<float> interleaved_stereo, std::size_t first, std::size_t side);
  void filter_as_mono_into(std::span<float> interleaved_stereo, std::size_t first);

  std::array<StepBuffer, 3> steps_{};   // each channel's band-limited changes
  std::uint64_t samples_rendered_ = 0;  // sets where the filters settle
  DcFilter left_filter_;
  DcFilter right_filter_;
};

}  // namespace ay
