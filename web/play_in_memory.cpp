// The player for the web page: the PSG files of one conversion (one or two
// chips) rendered to 16-bit stereo in chunks for the page to queue, the
// registers after each frame for its piano roll, and the whole rendering as a
// WAV file. Every function takes the PSG files' bytes as they are; a damaged
// file plays what it can.
//
// Three independent results live here, each until its next call: the
// playback (one renderer and its chunk), the register states, and the WAV.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "player/psg_song.h"
#include "player/renderer.h"

namespace {

struct Playback {
  std::unique_ptr<player::Renderer> renderer;
  std::vector<std::int16_t> chunk;  // interleaved left,right
  std::size_t rendered = 0;         // sample frames in chunk
};

Playback playback;
std::vector<std::array<std::uint8_t, 16>> registers;
std::vector<std::uint8_t> wav;

// One or two chips: a second file of no bytes means one chip. loop_frame
// below -1 keeps the loop the files mark (a write of 0 to R14 at the start
// of a frame); -1 or above is the loop frame a conversion gave, in place of
// it, as a log's own R14 = 0 write looks the same in the file.
std::vector<player::PsgSong> read_songs(const std::uint8_t* first, std::size_t first_size,
                                        const std::uint8_t* second, std::size_t second_size,
                                        std::int32_t loop_frame) {
  std::vector<player::PsgSong> songs;
  songs.push_back(player::read_psg({first, first_size}));
  if (second_size != 0) songs.push_back(player::read_psg({second, second_size}));
  if (loop_frame >= -1) {
    for (player::PsgSong& song : songs) song.loop_frame = loop_frame;
  }
  return songs;
}

// muted_mask: bit chip * 3 + channel set for a muted channel.
player::RenderSettings settings_of(std::uint32_t clock_hz, double frame_rate_hz, std::uint32_t sample_rate,
                                   int stereo, int repeat, std::uint32_t muted_mask) {
  player::RenderSettings settings;
  settings.clock_hz = clock_hz;
  settings.frame_rate_hz = frame_rate_hz;
  settings.sample_rate = sample_rate;
  settings.stereo = stereo != 0;
  settings.repeat = repeat != 0;
  for (std::size_t i = 0; i < settings.muted.size(); ++i) settings.muted[i] = (muted_mask >> i & 1U) != 0;
  return settings;
}

}  // namespace

extern "C" {

// Starts playback at frame 0; returns the frame count (the longer chip's).
std::size_t td_play_load(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                         std::size_t second_size, std::uint32_t clock_hz, double frame_rate_hz,
                         std::uint32_t sample_rate, int stereo, int repeat, std::uint32_t muted_mask,
                         std::int32_t loop_frame) {
  playback.renderer = std::make_unique<player::Renderer>(
      read_songs(first, first_size, second, second_size, loop_frame),
      settings_of(clock_hz, frame_rate_hz, sample_rate, stereo, repeat, muted_mask));
  return playback.renderer->frame_count();
}

void td_play_seek(std::size_t frame) {
  if (playback.renderer) playback.renderer->seek(frame);
}

void td_play_mute(std::size_t chip_channel, int muted) {
  if (playback.renderer) playback.renderer->set_muted(chip_channel, muted != 0);
}

// The next sample frames, at most frames of them: fewer only at the end of the music.
const std::int16_t* td_play_render(std::size_t frames) {
  playback.chunk.resize(frames * 2);
  playback.rendered = playback.renderer ? playback.renderer->render(playback.chunk) : 0;
  return playback.chunk.data();
}

std::size_t td_play_rendered() { return playback.rendered; }

// Where the next chunk starts in the music, in seconds and in frames.
double td_play_position() { return playback.renderer ? playback.renderer->position_seconds() : 0.0; }
std::size_t td_play_frame() { return playback.renderer ? playback.renderer->position_frame() : 0; }

// The registers R0-R13 after each frame of one PSG file, 16 bytes a frame
// (see player::register_states); the loop frame, or -1, from td_play_loop_frame.
const std::uint8_t* td_play_registers(const std::uint8_t* psg, std::size_t size) {
  registers = player::register_states(player::read_psg({psg, size}));
  return registers.empty() ? nullptr : registers.front().data();
}

std::size_t td_play_register_frames() { return registers.size(); }

std::int32_t td_play_loop_frame(const std::uint8_t* psg, std::size_t size) {
  return player::read_psg({psg, size}).loop_frame;
}

// The music once and its loop once more, as a 16-bit PCM WAV file.
const std::uint8_t* td_play_wav(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                                std::size_t second_size, std::uint32_t clock_hz, double frame_rate_hz,
                                std::uint32_t sample_rate, int stereo, std::uint32_t muted_mask,
                                std::int32_t loop_frame) {
  wav = player::render_wav(read_songs(first, first_size, second, second_size, loop_frame),
                           settings_of(clock_hz, frame_rate_hz, sample_rate, stereo, 1, muted_mask));
  return wav.data();
}

std::size_t td_play_wav_size() { return wav.size(); }

void td_play_release() {
  playback = Playback{};
  registers = {};
  wav = {};
}

}  // extern "C"
