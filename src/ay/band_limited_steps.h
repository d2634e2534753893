#pragma once
// The resampler: each change of a channel's output is a step at some exact
// moment between two output samples. Instead of the step, the buffer receives
// its derivative, a band-limited impulse (a windowed sinc of kTaps samples,
// chosen for that moment's fraction of a sample), and the reader integrates.
// So the output holds nothing above the cut-off that could alias, costs
// kTaps multiply-adds per change whatever the chip's rate, and needs no
// per-tick work between changes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ay {

// A moment in output samples from the start of the buffer, in 32.32 fixed point.
using SampleTime = std::int64_t;
inline constexpr int kSampleTimeFractionBits = 32;

class StepBuffer {
 public:
  static constexpr std::size_t kTaps = 32;  // the impulse's length, in output samples
  // A step appears this many samples late: the impulse is centred in its taps.
  static constexpr std::size_t kDelay = kTaps / 2 - 1;
  static constexpr std::size_t kCapacity = 1024;  // samples read at most at a time

  // A step of `delta` at `time`, 0 <= time < kCapacity samples.
  void add_step(SampleTime time, float delta);
  // The impulses of the next kCapacity samples, their running sum the
  // band-limited output. The reader sets those it has read to 0.
  float* impulses() { return buffer_.data(); }
  // Drops the first `count` samples, read and zeroed, so that the buffer
  // starts after them.
  void discard(std::size_t count);
  void clear() { buffer_.fill(0.0f); }

 private:
  std::array<float, kCapacity + kTaps> buffer_{};
};

}  // namespace ay
