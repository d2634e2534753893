/*
 * Checks how read_psg turns a PSG byte stream into frames of register and value pairs plus a loop
 * frame. A table of small streams covers the frame markers, the loop mark and input cut short at
 * various points; separate tests cover the frame limit and frame indexes past the end. Frames are
 * compared as nested byte vectors, so an empty frame counts as much as a full one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/psg_song.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

// The four magic bytes and twelve zeros, 16 bytes in all; the stream starts right after.
const Bytes kHeader{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

Bytes with_header(const Bytes& stream) {
  Bytes file = kHeader;
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

// Copies each frame's writes out of the song, so that a whole song can be compared in one
// expectation.
Frames frames_of(const player::PsgSong& song) {
  Frames frames;
  for (std::size_t f = 0; f < song.frame_count(); ++f) {
    const auto writes = song.frame_writes(f);
    frames.emplace_back(writes.begin(), writes.end());
  }
  return frames;
}

TEST(ReadPsg, FramesSkipsEndAndLoopMark) {
  struct Case {
    const char* what;
    Bytes file;
    Frames frames;
    // The index of the frame the mark opens, or -1 for no mark. The mark itself is left out of the
    // expected writes.
    std::int32_t loop;
  };
  // A first 0xFF with no writes before it begins frame 0 rather than ending it. 0xFE n moves on 4
  // * n frames: in the case with n = 1, the write after frame 0 lands in frame 4 and frames 1 to 3
  // are empty.
  const Case cases[] = {
      {"tickdump's layout: 0xFF begins frame 0", with_header({0xFF, 0, 1, 7, 0x38, 0xFF, 8, 15}),
       {{0, 1, 7, 0x38}, {8, 15}}, -1},
      {"no magic: a bare stream", {0, 1, 0xFF, 8, 15}, {{0, 1}, {8, 15}}, -1},
      {"writes before the first 0xFF make frame 0", with_header({0, 1, 0xFF, 8, 15}), {{0, 1}, {8, 15}}, -1},
      {"a second leading 0xFF is an empty frame 0", with_header({0xFF, 0xFF, 0, 1}), {{}, {0, 1}}, -1},
      {"0xFE 1 skips four frames", with_header({0xFF, 0, 1, 0xFE, 1, 2, 3}), {{0, 1}, {}, {}, {}, {2, 3}}, -1},
      {"0xFE 0 skips none", with_header({0xFF, 0, 1, 0xFE, 0, 2, 3}), {{0, 1, 2, 3}}, -1},
      {"0xFD ends the music", with_header({0xFF, 0, 1, 0xFD, 0xFF, 2, 3}), {{0, 1}}, -1},
      {"R14 = 0 first in a frame marks the loop", with_header({0xFF, 0, 1, 0xFF, 14, 0, 2, 3, 0xFF, 4, 5}),
       {{0, 1}, {2, 3}, {4, 5}}, 1},
      {"the first mark counts: a later one is a write of the log", with_header({0xFF, 14, 0, 0xFF, 14, 0, 2, 3}),
       {{}, {14, 0, 2, 3}}, 0},
      {"R14 = 0 after the mark is a write", with_header({0xFF, 14, 0, 14, 0, 2, 3}), {{14, 0, 2, 3}}, 0},
      {"R14 = 0 after other writes is a write", with_header({0xFF, 0, 1, 14, 0}), {{0, 1, 14, 0}}, -1},
      {"R14 = 1 is a write", with_header({0xFF, 14, 1}), {{14, 1}}, -1},
      {"registers above 15 are kept for the chip to ignore", with_header({0xFF, 16, 1, 0xFC, 2}), {{16, 1, 0xFC, 2}}, -1},
      {"cut in the middle of a pair", with_header({0xFF, 0, 1, 0xFF, 8}), {{0, 1}, {}}, -1},
      {"cut after 0xFE", with_header({0xFF, 0, 1, 0xFE}), {{0, 1}}, -1},
      {"a trailing 0xFF begins an empty frame", with_header({0xFF, 0, 1, 0xFF}), {{0, 1}, {}}, -1},
      {"header only", kHeader, {}, -1},
      {"a header cut short", {'P', 'S', 'G', 0x1A, 0, 0}, {}, -1},
      {"empty file", {}, {}, -1},
  };
  for (const Case& c : cases) {
    const player::PsgSong song = player::read_psg(c.file);
    EXPECT_EQ(frames_of(song), c.frames) << c.what;
    EXPECT_EQ(song.loop_frame, c.loop) << c.what;
  }
}

TEST(ReadPsg, StopsAtTheFrameLimit) {
  Bytes file;
  // Each pair asks for 255 * 4 = 1020 frames, and 5000 of them for 5,100,000.
  for (int i = 0; i < 5000; ++i) file.insert(file.end(), {0xFE, 0xFF});  // 5.1 million frames asked
  // This write comes after the limit has been reached, so it must not be kept in the last frame
  // either.
  file.insert(file.end(), {0, 1});
  const player::PsgSong song = player::read_psg(file);
  EXPECT_EQ(song.frame_count(), player::kMaxFrames);
  EXPECT_TRUE(song.writes.empty());
}

TEST(ReadPsg, FrameWritesOutsideTheSongAreEmpty) {
  const player::PsgSong song = player::read_psg(with_header({0xFF, 0, 1}));
  // The song has frame 0 only, so 1 is the first index past its end.
  EXPECT_TRUE(song.frame_writes(1).empty());
  EXPECT_TRUE(song.frame_writes(1000).empty());
}

}  // namespace
