#pragma once
// Plays one or two PSG songs through AY-3-8910 or YM2149 chips into 16-bit
// stereo PCM.
//
// Frame k of the playback (counted from frame 0 of the song, also across a
// seek) starts at sample round(k * audio_rate / frame_rate_hz); each frame's
// writes go to the chip at its first sample. At the end of the last frame the
// music ends, or, when repeating a song with a loop mark, goes on at the loop
// frame with the registers as they are (as a player on the real machine
// does). With two chips the loop frame is the first chip's, or the second's
// when the first has none. A seek starts fresh chips with the registers the
// frames before the target leave, each generator in the phase those frames
// leave it (an envelope that has ended stays ended). Output: a level of 15 on
// all three channels of a side is 0.6 of full scale, which leaves room for
// the band limit's ringing and the DC filter's swing: nothing clips.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ay/chip.h"
#include "player/psg_song.h"

namespace player {

struct RenderSettings {
  double frame_rate_hz = 50.0;  // taken as 50 outside 1..1000
  std::uint32_t clock_hz = 1773400;
  ay::ChipKind chip_kind = ay::ChipKind::ay8910;
  bool pin26_low = false;  // YM2149 only: the clock halved
  std::uint32_t audio_rate = 44100;  // samples a second of the sound made, taken as the nearest of 8000..384000
  bool stereo = true;    // one chip: ABC stereo; two chips: chip 1 left, chip 2 right; false: mono
  bool repeat = true;    // after the last frame, go on from the loop frame (if the song has one)
  std::array<bool, 6> muted{};  // chip * 3 + channel
};

// The chips of a playback, one or two, and their mix into 16-bit stereo as
// the settings say: clock, chip, pin 26, audio rate, panning and mutes (the
// frame rate and the repeat are the caller's). Every playback goes through
// it, so that the PSG files and the log they were made from play alike.
class ChipBank {
 public:
  static constexpr std::size_t kMostFrames = 1024;  // sample frames mixed at a time

  ChipBank(std::size_t chips, const RenderSettings& settings);  // settings as sanitized() leaves them

  void reset();  // fresh chips, as at power-on, muted as set
  std::size_t size() const { return chips_.size(); }
  ay::Chip& chip(std::size_t index) { return chips_[index]; }
  void set_muted(std::size_t chip_channel, bool muted);
  // The next interleaved_stereo.size() / 2 sample frames, at most kMostFrames.
  void render(std::span<std::int16_t> interleaved_stereo);

 private:
  RenderSettings settings_;
  std::size_t count_;
  std::vector<ay::Chip> chips_;
  std::vector<ay::SideGains> gains_;
  std::vector<float> mix_;
};

// The settings as every playback takes them: a frame rate outside 1..1000 Hz
// as 50, the sample rate as the nearest of 8000..384000.
RenderSettings sanitized(RenderSettings settings);

// A mixed sample as 16-bit PCM: three AY channels at level 15 on a side (a
// sum of 1.0) are 0.6 of full scale; beyond full scale it clips.
std::int16_t to_pcm(float value);

class Renderer {
 public:
  Renderer(std::vector<PsgSong> chips, const RenderSettings& settings);  // 1 or 2 chips (more: the first 2)

  void seek(std::size_t frame);  // the next render starts at the start of this frame
  void set_muted(std::size_t chip_channel, bool muted);

  // Fills interleaved stereo (left,right) and returns the sample frames
  // written: fewer than asked only at the end of the music, never when
  // repeating a song with a loop.
  std::size_t render(std::span<std::int16_t> interleaved_stereo);

  double position_seconds() const;  // in the song, from its start
  std::size_t position_frame() const;
  std::size_t frame_count() const;  // the longer chip's
  std::int32_t loop_frame() const;  // -1: none

 private:
  bool begin_next_frame();
  std::uint64_t frame_start_sample(std::uint64_t played) const;
  void reset_chips(std::size_t frame);

  std::vector<PsgSong> songs_;
  RenderSettings settings_;
  ChipBank bank_;
  std::size_t frame_ = 0;           // the song frame playing, or the next to play before it starts
  bool started_ = false;            // whether frame_'s writes have gone to the chips
  std::uint64_t played_ = 0;        // playback frame of frame_, which sets its length
  std::size_t frame_length_ = 0;    // in samples
  std::size_t left_in_frame_ = 0;   // samples of frame_ still to render
};

// The music once and its loop once more (just once without a loop), as the
// bytes of a 16-bit PCM stereo WAV file (cut short below 4 GiB of samples).
std::vector<std::uint8_t> render_wav(std::vector<PsgSong> chips, RenderSettings settings);

// The same bytes a piece at a time, for a caller that keeps the file
// elsewhere: only one piece is held here.
class WavStream {
 public:
  WavStream(std::vector<PsgSong> chips, RenderSettings settings);

  std::size_t size() const { return size_; }  // of the whole file, in bytes
  // The next bytes of the file, the header and then whole sample frames, at
  // most about max_bytes of them (the header at least); empty at the end.
  std::span<const std::uint8_t> next(std::size_t max_bytes);

 private:
  Renderer renderer_;
  std::size_t sample_frames_;
  std::size_t size_;
  std::uint32_t sample_rate_;
  std::size_t written_ = 0;  // sample frames
  bool header_sent_ = false;
  std::vector<std::uint8_t> piece_;
  std::vector<std::int16_t> block_;
};

}  // namespace player
