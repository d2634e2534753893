#include "ay/output_stage.h"

#include <algorithm>

namespace ay {

SideGains panning_gains(Panning panning) {
  constexpr float third = 1.0f / 3.0f;
  if (panning == Panning::mono) return {{third, third, third}, {third, third, third}};
  return {{2 * third, third, 0.0f}, {0.0f, third, 2 * third}};
}

OutputStage::OutputStage(std::uint32_t sample_rate) : left_filter_(sample_rate), right_filter_(sample_rate) {}

// A side whose gains are all 0 and whose filter is at rest adds nothing; two
// sides alike (mono) are filtered once. Either way the samples are the same
// as from the general loop, which filters both sides at once.
void OutputStage::mix_into(std::span<float> interleaved_stereo, const std::array<float, 3>& left_gain,
                           const std::array<float, 3>& right_gain) {
  const std::size_t count = interleaved_stereo.size() / 2;
  mix_changes(count, left_gain, right_gain);
  constexpr std::array<float, 3> kSilent{};
  const bool left_heard = left_gain != kSilent || !left_filter_.at_rest();
  const bool right_heard = right_gain != kSilent || !right_filter_.at_rest();
  for (std::size_t from = 0; from < count;) {
    // Pieces end where the samples rendered so far reach a multiple of the
    // filters' settle interval, whatever the sizes asked for.
    const std::size_t interval = DcFilter::kSettleInterval;
    const auto into_interval = static_cast<std::size_t>(samples_rendered_ % interval);
    const std::size_t to = std::min(count, from + interval - into_interval);
    const std::span<float> piece = interleaved_stereo.subspan(2 * from, 2 * (to - from));
    if (left_gain == right_gain && left_filter_ == right_filter_) {
      filter_as_mono_into(piece, from);
    } else if (left_heard && right_heard) {
      filter_changes_into(piece, from);
    } else if (left_heard || right_heard) {
      filter_one_side_into(piece, from, left_heard ? 0 : 1);
    }
    samples_rendered_ += to - from;
    from = to;
    if (samples_rendered_ % interval == 0) left_filter_.settle(), right_filter_.settle();
  }
  std::fill(steps_[0].impulses(), steps_[0].impulses() + count, 0.0f);
  std::fill(steps_[1].impulses(), steps_[1].impulses() + count, 0.0f);
  for (StepBuffer& steps : steps_) steps.discard(count);
}

// Each side's change per sample, in place of A's and B's: a loop the compiler vectorises.
void OutputStage::mix_changes(std::size_t count, const std::array<float, 3>& left_gain,
                              const std::array<float, 3>& right_gain) {
  float* a = steps_[0].impulses();
  float* b = steps_[1].impulses();
  float* c = steps_[2].impulses();
  for (std::size_t i = 0; i < count; ++i) {
    const float left = left_gain[0] * a[i] + left_gain[1] * b[i] + left_gain[2] * c[i];
    const float right = right_gain[0] * a[i] + right_gain[1] * b[i] + right_gain[2] * c[i];
    a[i] = left;
    b[i] = right;
    c[i] = 0.0f;
  }
}

// The filters over the mixed changes from sample `first` on, both in one loop
// so that their chains of dependent operations overlap; copies keep their
// state in registers.
void OutputStage::filter_changes_into(std::span<float> interleaved_stereo, std::size_t first) {
  const float* left_changes = steps_[0].impulses() + first;
  const float* right_changes = steps_[1].impulses() + first;
  DcFilter left = left_filter_, right = right_filter_;
  for (std::size_t i = 0; i < interleaved_stereo.size() / 2; ++i) {
    interleaved_stereo[2 * i] += left.filter_change(left_changes[i]);
    interleaved_stereo[2 * i + 1] += right.filter_change(right_changes[i]);
  }
  left_filter_ = left;
  right_filter_ = right;
}

void OutputStage::filter_one_side_into(std::span<float> interleaved_stereo, std::size_t first, std::size_t side) {
  const float* changes = steps_[side].impulses() + first;
  DcFilter& kept = side == 0 ? left_filter_ : right_filter_;
  DcFilter filter = kept;
  for (std::size_t i = 0; i < interleaved_stereo.size() / 2; ++i) {
    interleaved_stereo[2 * i + side] += filter.filter_change(changes[i]);
  }
  kept = filter;
}

void OutputStage::filter_as_mono_into(std::span<float> interleaved_stereo, std::size_t first) {
  const float* changes = steps_[0].impulses() + first;
  DcFilter filter = left_filter_;
  for (std::size_t i = 0; i < interleaved_stereo.size() / 2; ++i) {
    const float output = filter.filter_change(changes[i]);
    interleaved_stereo[2 * i] += output;
    interleaved_stereo[2 * i + 1] += output;
  }
  left_filter_ = right_filter_ = filter;
}

}  // namespace ay
