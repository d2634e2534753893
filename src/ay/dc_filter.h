#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ay {

// A one-pole high-pass at kCutoffHz, as the output capacitor of a real
// machine: what is heard has no DC offset. It takes the change of its input
// since the last sample, which is what the band-limited step buffer holds, so
// the input itself never needs summing up (nor can such a sum drift).
class DcFilter {
 public:
  static constexpr double kCutoffHz = 5.0;

  explicit DcFilter(std::uint32_t sample_rate)
      : pole_(static_cast<float>(1.0 / (1.0 + 2.0 * 3.14159265358979323846 * kCutoffHz / sample_rate))) {}

  // At rest, the filter stays silent for as long as its input does not change.
  bool at_rest() const { return output_ == 0.0f; }
  bool operator==(const DcFilter&) const = default;

  float filter_change(float input_change) {
    output_ = pole_ * (output_ + input_change);
    return output_;
  }
  // A decayed output would otherwise sink into subnormal floats, which are
  // slow, and stay there: pole * the smallest one rounds back to itself. Kept
  // out of filter_change, whose add and multiply then are all that each
  // sample waits for; called every kSettleInterval samples, it is in time:
  // the output falls by less than half in that many.
  static constexpr std::size_t kSettleInterval = 64;
  void settle() {
    if (std::fabs(output_) < 1e-20f) output_ = 0.0f;
  }

 private:
  float pole_;
  float output_ = 0.0f;
};

}  // namespace ay
