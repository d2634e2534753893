// The player for the web page: the PSG files of one conversion (one or two
// chips) rendered to 16-bit stereo in chunks for the page to queue, the
// piano roll's picture of one file, and the whole rendering as a WAV file
// handed over a piece at a time. Every function takes the PSG files' bytes as
// they are; a damaged file plays what it can. chip_kind: 0 for the
// AY-3-8910, 1 for the YM2149; pin26_low (YM2149 only): its clock halved.
//
// Three independent results live here, each until its next call: the
// playback (one renderer and its chunk), the roll, and the WAV stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "played_chip.h"
#include "player/psg_song.h"
#include "player/renderer.h"
#include "player/roll.h"

namespace {

struct Playback {
  std::unique_ptr<player::Renderer> renderer;
  std::vector<std::int16_t> chunk;  // interleaved left,right
  std::size_t rendered = 0;         // sample frames in chunk
};

// frames, loop frame, lowest note of A, B, C, highest of A, B, C, the
// channels with noise and with a sounding envelope (a bit each).
using RollFacts = std::array<double, 10>;

Playback playback;
player::Roll roll;
RollFacts roll_facts{};
std::unique_ptr<player::WavStream> wav;
std::size_t wav_piece_size = 0;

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

ay::ChipKind kind_of(int chip_kind) {
  return chip_kind == static_cast<int>(ChipKind::ym2149) ? ay::ChipKind::ym2149 : ay::ChipKind::ay8910;
}

// muted_mask: bit chip * 3 + channel set for a muted channel.
player::RenderSettings settings_of(std::uint32_t clock_hz, double frame_rate_hz, std::uint32_t sample_rate,
                                   int stereo, int repeat, std::uint32_t muted_mask, int chip_kind, int pin26_low) {
  player::RenderSettings settings;
  settings.clock_hz = clock_hz;
  settings.frame_rate_hz = frame_rate_hz;
  settings.audio_rate = sample_rate;
  settings.stereo = stereo != 0;
  settings.repeat = repeat != 0;
  settings.chip_kind = kind_of(chip_kind);
  settings.pin26_low = pin26_low != 0;
  for (std::size_t i = 0; i < settings.muted.size(); ++i) settings.muted[i] = (muted_mask >> i & 1U) != 0;
  return settings;
}

RollFacts facts_of(const player::Roll& summary) {
  RollFacts facts{static_cast<double>(summary.frames), static_cast<double>(summary.loop_frame)};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    facts[2 + channel] = static_cast<double>(summary.lowest[channel]);
    facts[5 + channel] = static_cast<double>(summary.highest[channel]);
  }
  facts[8] = summary.noise_channels;
  facts[9] = summary.envelope_channels;
  return facts;
}

}  // namespace

extern "C" {

// Starts playback at frame 0; returns the frame count (the longer chip's).
std::size_t td_play_load(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                         std::size_t second_size, std::uint32_t clock_hz, double frame_rate_hz,
                         std::uint32_t sample_rate, int stereo, int repeat, std::uint32_t muted_mask, int chip_kind,
                         int pin26_low, std::int32_t loop_frame) {
  playback.renderer = std::make_unique<player::Renderer>(
      read_songs(first, first_size, second, second_size, loop_frame),
      settings_of(clock_hz, frame_rate_hz, sample_rate, stereo, repeat, muted_mask, chip_kind, pin26_low));
  return playback.renderer->frame_count();
}

void td_play_seek(std::size_t frame) {
  if (playback.renderer) playback.renderer->seek(frame);
}

// The next sample frames, at most frames of them: fewer only at the end of the music.
const std::int16_t* td_play_render(std::size_t frames) {
  playback.chunk.resize(frames * 2);
  playback.rendered = playback.renderer ? playback.renderer->render(playback.chunk) : 0;
  return playback.chunk.data();
}

std::size_t td_play_rendered() { return playback.rendered; }

// Where the next chunk starts in the music, in seconds.
double td_play_position() { return playback.renderer ? playback.renderer->position_seconds() : 0.0; }

// The piano roll of one PSG file: its picture, width x height bytes for each
// of A, B, C (see player::Roll), returned; its lanes from td_roll_lanes
// (width bytes each); its facts from td_roll_facts. A width of 0 makes the
// facts alone.
const std::uint8_t* td_roll(const std::uint8_t* psg, std::size_t size, std::uint32_t clock_hz, double frame_rate_hz,
                            int chip_kind, int pin26_low, std::size_t width, std::size_t height) {
  player::RollSettings settings;
  settings.clock_hz = clock_hz;
  settings.frame_rate_hz = frame_rate_hz;
  settings.chip_kind = kind_of(chip_kind);
  settings.pin26_low = pin26_low != 0;
  settings.width = width;
  settings.height = height;
  roll = player::summarize_roll(player::read_psg({psg, size}), settings);
  roll_facts = facts_of(roll);
  return roll.cover.data();
}

const std::uint8_t* td_roll_lanes() { return roll.lanes.data(); }
const double* td_roll_facts() { return roll_facts.data(); }

// The music once and its loop once more, as a 16-bit PCM WAV file: returns
// its size in bytes; td_wav_next hands it over a piece at a time.
std::size_t td_wav_begin(const std::uint8_t* first, std::size_t first_size, const std::uint8_t* second,
                         std::size_t second_size, std::uint32_t clock_hz, double frame_rate_hz,
                         std::uint32_t sample_rate, int stereo, std::uint32_t muted_mask, int chip_kind,
                         int pin26_low, std::int32_t loop_frame) {
  wav = std::make_unique<player::WavStream>(
      read_songs(first, first_size, second, second_size, loop_frame),
      settings_of(clock_hz, frame_rate_hz, sample_rate, stereo, 1, muted_mask, chip_kind, pin26_low));
  return wav->size();
}

// The next piece of the WAV file, about max_bytes; its size from td_wav_piece_size, 0 at the end.
const std::uint8_t* td_wav_next(std::size_t max_bytes) {
  const auto piece = wav ? wav->next(max_bytes) : std::span<const std::uint8_t>{};
  wav_piece_size = piece.size();
  return piece.data();
}

std::size_t td_wav_piece_size() { return wav_piece_size; }

void td_play_release() {
  playback = Playback{};
  roll = player::Roll{};
  wav.reset();
}

}  // extern "C"
