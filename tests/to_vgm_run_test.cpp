// --to-vgm through the built binary: the VGM files it writes (the library's
// bytes, tested in vgm_from_psg_test.cpp), how PSG files pair and name their
// outputs, the output that exists, and what fails.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"
#include "driver/to_vgm_inputs.h"
#include "fixtures.h"
#include "song_generator.h"
#include "to_vgm/vgm_from_psg.h"

namespace {

const Bytes kFirst = psg_file({7, 0x38, 8, 15, 0xFF, 0x0E, 0x00, 8, 14, 0xFF, 8, 13});
const Bytes kSecond = psg_file({7, 0x3E, 0xFF, 0xFE, 2, 9, 12, 0xFD});

Bytes vgm_of(const Bytes& first, const std::string& title, to_vgm::VgmSettings settings = {}) {
  settings.title = title;
  return to_vgm::vgm_from_psg(first, settings).vgm;
}

Bytes vgm_of(const Bytes& first, const Bytes& second, const std::string& title) {
  to_vgm::VgmSettings settings;
  settings.title = title;
  return to_vgm::vgm_from_psg(first, second, settings).vgm;
}

// VGM to PSG, those PSG files back to VGM (two of them named in one run),
// and that VGM to PSG again: the same PSG bytes.
TEST(ToVgmRun, RoundTripThroughTheBinary) {
  struct Case {
    const char* what;
    Bytes log;
    std::vector<std::string> psgs;
  };
  const Case cases[] = {
      {"examples/demo.vgm", read_file(std::string(TICKDUMP_SOURCE_DIR) + "/examples/demo.vgm"), {"song.psg"}},
      {"a two-chip bench log", bench::realistic_song(30'000, false, true), {"song.1.psg", "song.2.psg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "song.vgm", c.log);
    ASSERT_EQ(run_in(dir, "song.vgm").status, 0);
    std::vector<Bytes> psgs;
    std::string names;
    for (const std::string& psg : c.psgs) {
      psgs.push_back(read_file(dir / psg));
      names += " " + psg;
    }
    const RunResult back = run_in(dir, "--to-vgm --force" + names);
    EXPECT_EQ(back.status, 0) << back.out;
    ASSERT_EQ(run_in(dir, "song.vgm").status, 0);
    for (std::size_t i = 0; i < psgs.size(); ++i) EXPECT_EQ(read_file(dir / c.psgs[i]), psgs[i]) << c.psgs[i];
  }
}

// FNV-1a, 64 bits: a fingerprint of a file too large to keep in the test.
std::uint64_t fingerprint(const Bytes& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3;
  return hash;
}

// Two chips of 150,000 frames each (42 minutes at 60 Hz), with skip codes and a loop
// mark at frame 1,000: a VGM of about 2 MB, written in many pieces.
Bytes long_psg(std::uint8_t seed) {
  Bytes stream;
  for (unsigned frame = 0; frame < 150'000; ++frame) {
    if (frame == 1000) stream.insert(stream.end(), {0x0E, 0x00});
    stream.insert(stream.end(), {static_cast<std::uint8_t>((frame + seed) % 14), static_cast<std::uint8_t>(frame * seed),
                                 8, static_cast<std::uint8_t>(frame % 16)});
    stream.push_back(0xFF);
    if (frame % 1000 == 999) stream.insert(stream.end(), {0xFE, 1});
  }
  return psg_file(stream);
}

// The bytes that the conversion built whole in memory before it streamed.
TEST(ToVgmRun, ALongSongWritesTheSameBytesAsBefore) {
  TempDir dir;
  write_file(dir / "song.1.psg", long_psg(3));
  write_file(dir / "song.2.psg", long_psg(5));
  const RunResult run = run_in(dir, "--to-vgm --rate=60 song.1.psg song.2.psg");
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes vgm = read_file(dir / "song.vgm");
  EXPECT_EQ(vgm.size(), 1950775U);
  EXPECT_EQ(fingerprint(vgm), 4427119219340651608U);
}

// A folder stands for the .psg files below it, in any letter case; the
// files of a pair in one folder join, chip 1's first, and a lone chip's
// file names its own VGM file.
TEST(ToVgmRun, AFolderOfPsgFiles) {
  TempDir dir;
  write_file(dir / "pack/a.PSG", kFirst);
  write_file(dir / "pack/sub/s.2.psg", kSecond);
  write_file(dir / "pack/sub/s.1.psg", kFirst);
  write_file(dir / "pack/lone.1.psg", kSecond);
  write_file(dir / "pack/song.vgm", {1, 2, 3});
  const RunResult run = run_in(dir, "--to-vgm pack");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "== pack/a.PSG ==\nwrote pack/a.VGM\n== pack/lone.1.psg ==\nwrote pack/lone.1.vgm\n"
            "== pack/sub/s.1.psg + pack/sub/s.2.psg ==\nwrote pack/sub/s.vgm\n== 3 files converted, 0 failed ==\n");
  EXPECT_EQ(read_file(dir / "pack/a.VGM"), vgm_of(kFirst, "a"));
  EXPECT_EQ(read_file(dir / "pack/lone.1.vgm"), vgm_of(kSecond, "lone.1"));
  EXPECT_EQ(read_file(dir / "pack/sub/s.vgm"), vgm_of(kFirst, kSecond, "s"));
  EXPECT_EQ(read_file(dir / "pack/song.vgm"), (Bytes{1, 2, 3}));
}

// Named in one run, in either order, two files of a pair join; one path
// alone reports without its name line and summary.
TEST(ToVgmRun, TwoFilesJoinedIntoOne) {
  TempDir dir;
  write_file(dir / "song.1.psg", kFirst);
  write_file(dir / "song.2.psg", kSecond);
  const RunResult run = run_in(dir, "--to-vgm song.2.psg song.1.psg");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "== song.1.psg + song.2.psg ==\nwrote song.vgm\n== 1 file converted, 0 failed ==\n");
  EXPECT_EQ(read_file(dir / "song.vgm"), vgm_of(kFirst, kSecond, "song"));
  const RunResult alone = run_in(dir, "--to-vgm song.1.psg");
  EXPECT_EQ(alone.out, "wrote song.1.vgm\n");
  EXPECT_EQ(read_file(dir / "song.1.vgm"), vgm_of(kFirst, "song.1"));
}

// --clock, --rate and --ym2149 give the header's clock, the frames' length
// and the chip type.
TEST(ToVgmRun, SettingsFromTheOptions) {
  TempDir dir;
  write_file(dir / "song.psg", kFirst);
  EXPECT_EQ(run_in(dir, "--to-vgm --ym2149 --clock=1000000 --rate 60 song.psg").status, 0);
  to_vgm::VgmSettings settings;
  settings.clock = 1000000;
  settings.frame_rate = 60;
  settings.chip = to_vgm::AyType::ym2149;
  EXPECT_EQ(read_file(dir / "song.vgm"), vgm_of(kFirst, "song", settings));
}

// The VGM file beside a PSG is most likely the original: kept, and the
// input fails, unless --force is given. An earlier input of the run that
// writes the same file fails a later one with or without it.
TEST(ToVgmRun, AnExistingOutputIsKeptWithoutForce) {
  const Bytes original{'V', 'g', 'm', ' '};
  TempDir dir;
  write_file(dir / "song.psg", kFirst);
  write_file(dir / "song.vgm", original);
  const RunResult kept = run_in(dir, "--to-vgm song.psg");
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.out, "song.vgm exists: not replaced (--force replaces it)\n");
  EXPECT_EQ(read_file(dir / "song.vgm"), original);
  const RunResult replaced = run_in(dir, "--force --to-vgm song.psg ./song.psg");
  EXPECT_EQ(replaced.status, 1);
  EXPECT_EQ(replaced.out, "== song.psg ==\nwrote song.vgm\n== ./song.psg ==\n"
                          "cannot convert ./song.psg: its output ./song.vgm is written from song.psg in this run\n"
                          "== 1 file converted, 1 failed ==\n");
  EXPECT_EQ(read_file(dir / "song.vgm"), vgm_of(kFirst, "song"));
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.psg", "song.vgm"}));
}

// A broken symbolic link holds the name too: without --force nothing is
// written through it or in its place.
TEST(ToVgmRun, ABrokenLinkAtTheOutputIsKeptWithoutForce) {
  TempDir dir;
  write_file(dir / "song.psg", kFirst);
  std::filesystem::create_symlink("elsewhere.vgm", dir / "song.vgm");
  const RunResult kept = run_in(dir, "--to-vgm song.psg");
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.out, "song.vgm exists: not replaced (--force replaces it)\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "song.vgm"));
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.psg", "song.vgm"}));
}

// A PSG that is not whole fails with a line naming it, and nothing is written.
TEST(ToVgmRun, ADamagedPsgWritesNothing) {
  struct Case {
    const char* what;
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"cut in the middle of a write", "--to-vgm song.psg",
       "cannot convert song.psg: PSG cut short: command 0x08 at offset 0x14 has no byte after it\n"},
      {"the second of a pair, no PSG", "--to-vgm song.1.psg song.2.psg",
       "== song.1.psg + song.2.psg ==\n"
       "cannot convert song.2.psg: not a PSG file: it does not start with \"PSG\" 0x1A\n"
       "== 0 files converted, 1 failed ==\n"},
      {"gzip: read as it is", "--to-vgm packed.psg",
       "cannot convert packed.psg: not a PSG file: it does not start with \"PSG\" 0x1A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "song.psg", psg_file({8, 15, 0xFF, 8}));
    write_file(dir / "song.1.psg", kFirst);
    write_file(dir / "song.2.psg", {'V', 'g', 'm', ' '});
    write_file(dir / "packed.psg", {0x1F, 0x8B, 8, 0});
    const std::set<std::string> before = files_in(dir);
    const RunResult run = run_in(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(files_in(dir), before);
  }
}

// Options of the conversion of VGM logs are refused with --to-vgm, and
// those of --to-vgm without it: one line, status 1, no file touched.
TEST(ToVgmRun, OptionsThatDoNotGoWithTheMode) {
  struct Case {
    const char* args;
    const char* out;
  };
  const Case cases[] = {
      {"--to-vgm --keep-time song.psg", "--keep-time: not with --to-vgm, which reads PSG files\n"},
      {"--timing --to-vgm song.psg", "--timing: not with --to-vgm, which reads PSG files\n"},
      {"--to-vgm --ssg song.psg", "--ssg: not with --to-vgm, which reads PSG files\n"},
      {"--compact --to-vgm song.psg", "--compact: not with --to-vgm, which reads PSG files\n"},
      {"--ym2149 song.vgm", "--ym2149: only with --to-vgm\n"},
      {"--force song.vgm", "--force: only with --to-vgm\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.psg", kFirst);
    write_file(dir / "song.vgm", {1, 2, 3});
    const RunResult run = run_in(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.psg", "song.vgm"})) << c.args;
  }
}

TEST(ToVgmNames, OutputAndTitle) {
  struct Case {
    const char* psg;
    const char* vgm;
    const char* title;
  };
  const Case cases[] = {
      {"song.psg", "song.vgm", "song"},
      {"music/Song.PSG", "music/Song.VGM", "Song"},
      {"tune", "tune.vgm", "tune"},
      {"a.psg.d/b.psg", "a.psg.d/b.vgm", "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vgm_name(c.psg), c.vgm) << c.psg;
    EXPECT_EQ(vgm_title(c.vgm), c.title) << c.psg;
  }
}

}  // namespace
