#include "player/renderer.h"

#include <algorithm>

namespace player {

Renderer::Renderer(std::vector<PsgSong> chips, const RenderSettings& settings)
    : songs_(std::move(chips)), settings_(settings) {
  for (std::size_t i = 0; i < songs_.size(); ++i) chips_.emplace_back(ay::ChipSettings{settings.clock_hz, settings.sample_rate});
}

void Renderer::seek(std::size_t frame) { frame_ = frame; }

void Renderer::set_muted(std::size_t chip_channel, bool muted) {
  if (chip_channel < settings_.muted.size()) settings_.muted[chip_channel] = muted;
}

std::size_t Renderer::render(std::span<std::int16_t>) { return 0; }

double Renderer::position_seconds() const { return static_cast<double>(frame_) / settings_.frame_rate_hz; }

std::size_t Renderer::position_frame() const { return frame_; }

std::size_t Renderer::frame_count() const {
  std::size_t longest = 0;
  for (const PsgSong& song : songs_) longest = std::max(longest, song.frame_count());
  return longest;
}

std::vector<std::uint8_t> render_wav(std::vector<PsgSong>, RenderSettings) { return {}; }

}  // namespace player
