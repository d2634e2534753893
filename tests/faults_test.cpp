// Broken and hostile input through the built binary: each case ends with a
// clear message and status, and leaves no stray or partial output file.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_runner.h"
#include "fixtures.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kReport50Hz = report_text::kSingle50Hz;

Bytes two_chip_song() {
  return VgmBuilder().dual().write(7, 0x38).write(0x87, 0x38).wait_50th().loop_here().write(8, 15).wait(1764)
      .write(0x88, 14).bytes({0x51, 1, 2}).wait_50th().end().build();
}

TEST(Faults, EveryPrefixOfAValidFile) {
  const Bytes song = two_chip_song();
  for (std::size_t length = 0; length <= song.size(); ++length) {
    TempDir dir;
    write_file(dir / "cut.vgm", Bytes(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(length)));
    const RunResult run = run_in(dir, "cut.vgm");
    const bool has_header = length >= 0x78;
    EXPECT_EQ(run.status, has_header ? 0 : 1) << length;
    EXPECT_EQ(run.err, "") << length;
    const std::set<std::string> expected =
        has_header ? std::set<std::string>{"cut.vgm", "cut.1.psg", "cut.2.psg"} : std::set<std::string>{"cut.vgm"};
    EXPECT_EQ(files_in(dir), expected) << length;
  }
}

TEST(Faults, PositionsOutsideTheFile) {
  const Bytes frames = VgmBuilder().write(1, 1).wait_50th().write(2, 2).wait_50th().build();  // no 0x66
  struct Case {
    const char* what;
    std::size_t field;
    std::uint32_t value;
    Bytes tail;  // bytes appended after the fields are set
    std::string report_tail;
    Bytes stream;
  };
  const std::string no_estimate = report_text::kHeader + report_text::kSingle + report_text::kNoEstimate;
  const Case cases[] = {
      {"declared end far past the file", 0x04, 0xFFFFFFF0, {}, kReport50Hz, {1, 1, 0xFF, 2, 2}},
      {"data offset past the file", 0x34, 0x1000, {}, no_estimate, {}},
      // 0x34 + 0xFFFFFFF0 wraps to 0x24: the rate field (0x32, a skipped command), then a 0x00. The
      // rate and AY-3-8910 clock fields lie past the data's start: music, read as 0.
      {"data offset wrapping into the header", 0x34, 0xFFFFFFF0, {},
       "VGM 1.51 file found\nframe rate = 0 Hz\nwarning: AY-3-8910 clock is 0 Hz!\nAY-3-8910 clock = 0 Hz\n"
       "Chip mode: single\n"
       "unknown opcode 00 at offset 26!\nestimated frame rate = -nan samples [-nan Hz]\n"
       "unknown opcode 00 at offset 26!\n",
       {}},
      {"loop offset past the file", 0x1C, 0x7FFFFFFF, {}, kReport50Hz, {1, 1, 0xFF, 2, 2}},
      {"last command cut short", 0x04, 0xFFFFFFF0, {0xA0, 0x08}, kReport50Hz, {1, 1, 0xFF, 2, 2}},
      {"wait cut short", 0x04, 0xFFFFFFF0, {0x61, 0x72}, kReport50Hz, {1, 1, 0xFF, 2, 2}},
  };
  for (const Case& c : cases) {
    Bytes file = frames;
    for (std::size_t i = 0; i < 4; ++i) file[c.field + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    TempDir dir;
    write_file(dir / "song.vgm", file);
    const RunResult run = run_in(dir, "song.vgm");
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.out, c.report_tail + report_text::kDone) << c.what;
    EXPECT_EQ(read_file(dir / "song.psg"), psg_file(c.stream)) << c.what;
  }
}

TEST(Faults, OutputCutInsideAFolderNameTakenByADirectory) {
  // "a.vgm.d/song.vgm" is cut at its first ".vgm": the outputs are a.1.psg and a.2.psg.
  TempDir dir;
  write_file(dir / "a.vgm.d/song.vgm", two_chip_song());
  fs::create_directory(dir / "a.1.psg");
  const RunResult run = run_in(dir, "a.vgm.d/song.vgm");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("cannot write a.1.psg: Is a directory\n"), std::string::npos);
  EXPECT_EQ(run.out.find("done"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "a.2.psg"));
}

TEST(Faults, SmallFileAskingForALargeOutput) {
  // 400 waits of 110 samples make the estimate about 110 samples (400 Hz);
  // then every 0x61 of 65535 samples spans 596 frames. 30 kB of input ask for
  // about 1.8 MB of frame separators per chip.
  VgmBuilder vgm;
  vgm.dual();
  for (int i = 0; i < 400; ++i) vgm.write(8, 1).wait(110);
  constexpr int kLongWaits = 3000;
  for (int i = 0; i < kLongWaits; ++i) vgm.write(8, 2).write(0x88, 2).wait(65535).wait(110);
  const Bytes file = vgm.wait(110).end().build();
  TempDir dir;
  write_file(dir / "big.vgm", file);
  const RunResult run = run_in(dir, "big.vgm");
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes first = read_file(dir / "big.1.psg");
  const Bytes second = read_file(dir / "big.2.psg");
  constexpr std::size_t kLastFrame = 400 + 597 * (kLongWaits - 1);
  EXPECT_EQ(std::count(first.begin() + 17, first.end(), 0xFF), kLastFrame);
  EXPECT_EQ(first.size(), 17 + kLastFrame + 2 * (400 + kLongWaits));
  EXPECT_EQ(second.size(), 17 + kLastFrame + 2 * kLongWaits);  // from the empty record at frame 0
  EXPECT_GT(first.size() + second.size(), 90 * file.size());
}

}  // namespace
