#pragma once
// What a piano roll draws of one chip's song, so that the page only paints
// it: per frame and channel, what is heard after the frame's writes (the
// chip's own idea of it: an envelope that has ended at 0 is silence), and
// from that a picture of the notes and lanes a few columns wide, whatever
// the song's length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ay/chip.h"
#include "player/psg_song.h"

namespace player {

struct RollSettings {
  std::uint32_t clock_hz = 1773400;
  double frame_rate_hz = 50.0;  // sets how far an envelope gets in a frame
  ay::ChipKind chip_kind = ay::ChipKind::ay8910;
  bool pin26_low = false;
  std::size_t width = 0;   // columns of the picture (0: no picture), at most 16384
  std::size_t height = 0;  // rows of the pitch axis, C1 at the bottom to C8 at the top, at most 4096
};

// One channel in one frame.
struct HeardChannel {
  float note = 0;          // MIDI number, fractional, of the tone period: 69 is A 440 Hz
  std::uint8_t level = 0;  // the fixed level 0-15 (when not from the envelope)
  bool tone = false;       // its tone is heard
  bool noise = false;      // it plays the noise
  bool envelope = false;   // its level comes from an envelope still sounding
};
using HeardFrame = std::array<HeardChannel, 3>;

// Visits every frame of the song in order.
void for_each_heard_frame(const PsgSong& song, const RollSettings& settings,
                          const std::function<void(std::size_t frame, const HeardFrame&)>& visit);

inline constexpr std::uint8_t kEnvelopeCover = 16;  // in Roll::cover: a level from the envelope
inline constexpr std::uint8_t kNoiseLane = 1, kEnvelopeLane = 2;

struct Roll {
  std::size_t frames = 0;
  std::int32_t loop_frame = -1;
  std::array<float, 3> lowest{};   // of each channel's heard tones; above highest when none is heard
  std::array<float, 3> highest{};
  unsigned noise_channels = 0;     // bit per channel: plays noise somewhere
  unsigned envelope_channels = 0;  // bit per channel: takes a sounding envelope somewhere
  // [channel][row][column]: the loudest fixed level of a tone drawn on that
  // pixel, or kEnvelopeCover; 0 where nothing is.
  std::vector<std::uint8_t> cover;
  std::vector<std::uint8_t> lanes;  // [channel][column]: kNoiseLane | kEnvelopeLane
};

// The notes' lowest and highest pitch on the picture, as MIDI numbers (C1, C8).
inline constexpr double kRollLowestNote = 24.0, kRollNotes = 84.0;

Roll summarize_roll(const PsgSong& song, const RollSettings& settings);

}  // namespace player
