#include "player/psg_song.h"

namespace player {

std::span<const std::uint8_t> PsgSong::frame_writes(std::size_t frame) const {
  if (frame >= frame_starts.size()) return {};
  const std::size_t end = frame + 1 < frame_starts.size() ? frame_starts[frame + 1] : writes.size();
  return std::span<const std::uint8_t>(writes).subspan(frame_starts[frame], end - frame_starts[frame]);
}

PsgSong read_psg(std::span<const std::uint8_t>) { return {}; }

std::vector<std::array<std::uint8_t, 16>> register_states(const PsgSong& song) {
  return std::vector<std::array<std::uint8_t, 16>>(song.frame_count());
}

}  // namespace player
