// The PSG grammar that the player and the way back to VGM share: both find
// the same loop frame, and keep the same writes, whatever the stream.
#include <gtest/gtest.h>

#include <vector>

#include "core/psg_grammar.h"
#include "player/psg_song.h"
#include "to_vgm/psg_frames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes with_header(const Bytes& stream) {
  Bytes file{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

TEST(PsgGrammar, ThePlayerAndTheWayBackToVgmAgreeOnTheLoopMark) {
  struct Case {
    const char* what;
    Bytes stream;
    std::int32_t loop;  // -1: none
  };
  const Case cases[] = {
      {"tickdump's mark opens the loop frame", {0xFF, 0, 1, 0xFF, 14, 0, 2, 3}, 1},
      {"a mark in front of any 0xFF opens frame 0", {14, 0, 0xFF, 2, 3}, 0},
      {"a second R14 = 0 that opens a frame is a write", {0xFF, 14, 0, 0xFF, 14, 0, 2, 3}, 0},
      {"R14 = 0 right after the mark is a write", {0xFF, 14, 0, 14, 0}, 0},
      {"R14 = 0 after a write marks nothing", {0xFF, 0, 1, 14, 0}, -1},
      {"0xFE 0 opens no frame", {0xFF, 0, 1, 0xFE, 0, 14, 0}, -1},
      {"after 0xFE n the next write opens a frame", {0xFF, 0, 1, 0xFE, 1, 14, 0}, 4},
      {"R14 = 1 marks nothing", {0xFF, 14, 1}, -1},
  };
  for (const Case& c : cases) {
    const Bytes file = with_header(c.stream);
    const player::PsgSong song = player::read_psg(file);
    const to_vgm::PsgScan scan = to_vgm::scan_psg(file);
    ASSERT_TRUE(scan.failure.empty()) << c.what;
    EXPECT_EQ(song.loop_frame, c.loop) << c.what;
    EXPECT_EQ(scan.loop_frame, c.loop < 0 ? to_vgm::kNoLoop : static_cast<std::uint64_t>(c.loop)) << c.what;
    const std::size_t marks = c.loop < 0 ? 0 : 1;
    EXPECT_EQ(song.writes.size() / 2, scan.write_count - marks) << c.what;
  }
}

// The magic alone says whether a file has a header; the readers differ in
// what they do with a file without the whole header.
TEST(PsgGrammar, TheHeaderAndEachReadersLeniency) {
  using psg_grammar::Header;
  const Bytes cut{'P', 'S', 'G', 0x1A, 0, 0};
  const Bytes bare{0, 1, 0xFF};
  EXPECT_EQ(psg_grammar::stream_of(with_header({0xFF, 0, 1}), Header::required)->size(), 3U);
  EXPECT_FALSE(psg_grammar::stream_of(cut, Header::required));
  EXPECT_FALSE(psg_grammar::stream_of(bare, Header::required));
  EXPECT_TRUE(psg_grammar::stream_of(cut, Header::optional)->empty());
  EXPECT_EQ(psg_grammar::stream_of(bare, Header::optional)->size(), 3U);
}

}  // namespace
