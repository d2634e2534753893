#pragma once
// Plays one or two PSG songs through AY chips into 16-bit stereo PCM.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ay/chip.h"
#include "player/psg_song.h"

namespace player {

struct RenderSettings {
  double frame_rate_hz = 50.0;
  std::uint32_t clock_hz = 1773400;
  std::uint32_t sample_rate = 44100;
  bool stereo = true;    // one chip: ABC stereo; two chips: chip 1 left, chip 2 right; false: mono
  bool repeat = true;    // after the last frame, go on from the loop frame (if the song has one)
  std::array<bool, 6> muted{};  // chip * 3 + channel
};

class Renderer {
 public:
  Renderer(std::vector<PsgSong> chips, const RenderSettings& settings);  // 1 or 2 chips

  void seek(std::size_t frame);  // the next render starts at the start of this frame
  void set_muted(std::size_t chip_channel, bool muted);

  // Fills interleaved stereo (left,right) and returns the sample frames
  // written: fewer than asked only at the end of the music, never when
  // repeating a song with a loop.
  std::size_t render(std::span<std::int16_t> interleaved_stereo);

  double position_seconds() const;
  std::size_t position_frame() const;
  std::size_t frame_count() const;  // the longer chip's

 private:
  std::vector<PsgSong> songs_;
  RenderSettings settings_;
  std::vector<ay::Chip> chips_;
  std::size_t frame_ = 0;
};

// The music once and its loop once more (just once without a loop), as the
// bytes of a 16-bit PCM stereo WAV file.
std::vector<std::uint8_t> render_wav(std::vector<PsgSong> chips, RenderSettings settings);

}  // namespace player
