#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/roll.h"

namespace {

using Frame = std::vector<std::pair<int, int>>;

player::PsgSong song_of(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> file{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Frame& frame : frames) {
    file.push_back(0xFF);
    for (const auto& [reg, value] : frame) file.insert(file.end(), {static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value)});
  }
  return player::read_psg(file);
}

// Whether channel A's tone is heard in each frame.
std::vector<bool> tone_heard_on_a(const player::PsgSong& song, const player::RollSettings& settings = {}) {
  std::vector<bool> heard;
  player::for_each_heard_frame(song, settings, [&](std::size_t, const player::HeardFrame& frame) { heard.push_back(frame[0].tone); });
  return heard;
}

// The envelope at period 1 ends within a frame: a one-shot shape that ends
// at 0 is silence from the next frame until R13 is written again.
TEST(Roll, AnEnvelopeThatHasEndedAtZeroIsSilent) {
  struct Case {
    const char* what;
    int shape;
    std::vector<bool> heard;
  };
  const Case cases[] = {
      {"a fall to 0", 0, {true, false, false, true, false}},
      {"a rise, then 0", 4, {true, false, false, true, false}},
      {"a rise held at the top", 13, {true, true, true, true, true}},
      {"a saw", 8, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    const std::vector<Frame> frames{{{0, 100}, {7, 0x3E}, {8, 0x10}, {11, 1}, {13, c.shape}}, {}, {}, {{13, c.shape}}, {}};
    EXPECT_EQ(tone_heard_on_a(song_of(frames)), c.heard) << c.what;
  }
  const std::vector<Frame> never_started{{{0, 100}, {7, 0x3E}, {8, 0x10}}, {}};
  EXPECT_EQ(tone_heard_on_a(song_of(never_started)), (std::vector<bool>{false, false})) << "no R13 written yet";
}

// What a channel plays in each frame: 'e' its tone and noise at the
// envelope's level, '-' nothing, '?' anything else.
std::string heard_on(const player::PsgSong& song, std::size_t channel) {
  std::string heard;
  player::for_each_heard_frame(song, {}, [&](std::size_t, const player::HeardFrame& frame) {
    const player::HeardChannel& c = frame[channel];
    heard += c.tone && c.noise && c.envelope ? 'e' : !c.tone && !c.noise && !c.envelope ? '-' : '?';
  });
  return heard;
}

// A fall of the envelope at period 350 lasts 256 * 350 / 1773400 s, 2.53
// frames at 50 Hz: heard at the starts of frames 0 to 2, ended by frame 3,
// on whichever channel follows it. The time to each frame counts from the
// frame last heard, whether the frames between hold writes (here the noise
// period's) or not.
TEST(Roll, AnEnvelopeIsHeardUntilItEnds) {
  struct Case {
    std::size_t channel;
    bool writes_between;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    const int ch = static_cast<int>(c.channel);
    const int mixer = 0x3F & ~(1 << ch) & ~(8 << ch);  // the channel's tone and noise on
    std::vector<Frame> frames{{{2 * ch, 100}, {6, 10}, {7, mixer}, {8 + ch, 0x10}, {11, 350 & 0xFF}, {12, 350 >> 8}, {13, 0}},
                              {}, {}, {}, {}};
    if (c.writes_between) {
      frames[1] = {{6, 11}};
      frames[2] = {{6, 12}};
    }
    const player::PsgSong song = song_of(frames);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      EXPECT_EQ(heard_on(song, channel), channel == c.channel ? "eee--" : "-----")
          << "envelope on channel " << c.channel << ", writes between: " << c.writes_between << ", channel " << channel;
    }
  }
}

// A 1000-frame song drawn 10 columns wide: A plays A4 for the first half and
// noise for the second, B follows a saw envelope throughout.
TEST(Roll, ColumnsSummariseTheFramesTheyCover) {
  std::vector<Frame> frames(1000);
  frames[0] = {{0, 252}, {2, 100}, {7, 0x3C}, {8, 15}, {9, 0x10}, {11, 10}, {13, 8}};  // A: 1773400 / 4032 = 439.8 Hz
  frames[500] = {{7, 0x35}};
  player::RollSettings settings;
  settings.width = 10;
  settings.height = 168;
  const player::Roll roll = player::summarize_roll(song_of(frames), settings);
  EXPECT_EQ(roll.frames, 1000u);
  EXPECT_NEAR(roll.lowest[0], 69.0f, 0.05f);
  EXPECT_NEAR(roll.highest[0], 69.0f, 0.05f);
  EXPECT_GT(roll.lowest[2], roll.highest[2]) << "C is never heard";
  EXPECT_EQ(roll.noise_channels, 1u);
  EXPECT_EQ(roll.envelope_channels, 2u);
  const std::size_t a4_row = static_cast<std::size_t>(168 * (1 - (69.0 - 24) / 84));
  for (std::size_t x = 0; x < 10; ++x) {
    EXPECT_EQ(roll.cover[a4_row * 10 + x], x < 5 ? 15 : 0) << "A at column " << x;
    EXPECT_EQ(roll.lanes[x], x < 5 ? 0 : player::kNoiseLane) << "A's lanes at column " << x;
    EXPECT_EQ(roll.lanes[10 + x], player::kEnvelopeLane) << "B's lanes at column " << x;
  }
}

// Pin 26 low halves the YM2149's clock: its notes are an octave lower.
TEST(Roll, NotesFollowTheChipsClock) {
  const std::vector<Frame> frames{{{0, 252}, {7, 0x3E}, {8, 15}}};
  player::RollSettings ym;
  ym.chip_kind = ay::ChipKind::ym2149;
  ym.pin26_low = true;
  EXPECT_NEAR(player::summarize_roll(song_of(frames), ym).lowest[0], 57.0f, 0.05f);
  ym.chip_kind = ay::ChipKind::ay8910;
  EXPECT_NEAR(player::summarize_roll(song_of(frames), ym).lowest[0], 69.0f, 0.05f);
}

}  // namespace
