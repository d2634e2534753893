#include "player/sn_log_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/sample_rate.h"

namespace player {

namespace {

// A voice at attenuation 0 is 1.0, as an AY channel at level 15 is. One AY
// plays A at 2/3 left, B at 1/3 on both sides, C at 2/3 right: each channel
// 2/3 over both sides, and a voice at 1/3 on each side matches it. Two AYs
// play each channel at 1/3 over both sides: 1/6 a side.
float gain_for(std::size_t psg_chips) { return psg_chips < 2 ? 1.0f / 3.0f : 1.0f / 6.0f; }

}  // namespace

SnLogRenderer::SnLogRenderer(std::vector<SnTimedWrite> writes, std::uint64_t length,
                             std::vector<sn76489::ChipSettings> chips, std::size_t psg_chips,
                             const RenderSettings& settings)
    : writes_(std::move(writes)), chip_settings_(std::move(chips)), settings_(sanitized(settings)),
      gain_(gain_for(psg_chips)), fold_(settings_.stereo ? sn76489::Fold::stereo : sn76489::Fold::mono),
      mix_(2 * ChipBank::kMostFrames), end_(output_sample(length)) {
  if (chip_settings_.size() > 2) chip_settings_.resize(2);
  for (sn76489::ChipSettings& chip : chip_settings_) chip.sample_rate = settings_.audio_rate;
  seek(0.0);
}

std::uint64_t SnLogRenderer::output_sample(std::uint64_t log_time) const {
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(log_time) * settings_.audio_rate / kVgmSampleRate));
}

void SnLogRenderer::reset_chips() {
  chips_.clear();
  for (const sn76489::ChipSettings& chip : chip_settings_) chips_.emplace_back(chip);
}

void SnLogRenderer::give(const SnTimedWrite& write) {
  if (write.chip >= chips_.size()) return;
  sn76489::Chip& chip = chips_[write.chip];
  if (write.stereo) {
    chip.write_stereo(write.byte);
  } else {
    chip.write(write.byte);
  }
}

void SnLogRenderer::seek(double seconds) {
  // Clamped as a double: a moment past the end (or not a number) converts safely.
  const double wanted = seconds > 0.0 ? std::min(seconds * settings_.audio_rate, static_cast<double>(end_)) : 0.0;
  position_ = static_cast<std::uint64_t>(wanted);
  reset_chips();
  for (next_ = 0; next_ < writes_.size() && output_sample(writes_[next_].time) <= position_; ++next_) give(writes_[next_]);
}

void SnLogRenderer::apply_writes_due() {
  for (; next_ < writes_.size() && output_sample(writes_[next_].time) <= position_; ++next_) give(writes_[next_]);
}

void SnLogRenderer::mix(std::span<std::int16_t> interleaved_stereo) {
  const std::span<float> mixed(mix_.data(), interleaved_stereo.size());
  std::fill(mixed.begin(), mixed.end(), 0.0f);
  for (sn76489::Chip& chip : chips_) chip.render_add(mixed, gain_, fold_);
  std::transform(mixed.begin(), mixed.end(), interleaved_stereo.begin(), to_pcm);
}

std::size_t SnLogRenderer::render(std::span<std::int16_t> interleaved_stereo) {
  const std::size_t wanted = interleaved_stereo.size() / 2;
  std::size_t done = 0;
  while (done < wanted && position_ < end_) {
    apply_writes_due();
    std::uint64_t until = end_;
    if (next_ < writes_.size()) until = std::min(until, output_sample(writes_[next_].time));
    const auto count = static_cast<std::size_t>(
        std::min<std::uint64_t>({until - position_, wanted - done, ChipBank::kMostFrames}));
    mix(interleaved_stereo.subspan(2 * done, 2 * count));
    position_ += count;
    done += count;
  }
  return done;
}

double SnLogRenderer::position_seconds() const { return static_cast<double>(position_) / settings_.audio_rate; }

}  // namespace player
