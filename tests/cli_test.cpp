// The command-line contract, through the built binary: report, exit status,
// and the exact bytes of every file it leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_runner.h"
#include "fixtures.h"
#include "report_text.h"
#include "gzip.h"
#include "vgm_builder.h"

namespace {

namespace fs = std::filesystem;

using namespace report_text;

// Three frames at 50 Hz, the loop at the second.
VgmBuilder three_frames() {
  return VgmBuilder().write(7, 0x38).write(8, 15).wait_50th().loop_here().write(8, 14).wait_50th().write(8, 13).wait_50th().end();
}
const Bytes kThreeFramesStream{7, 0x38, 8, 15, 0xFF, 0x0E, 0x00, 8, 14, 0xFF, 8, 13};

TEST(Cli, ConvertsASingleChipFile) {
  TempDir dir;
  write_file(dir / "song.vgm", three_frames().build());
  const RunResult run = run_in(dir, "song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSingle50Hz + kDone);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.psg"}));
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file(kThreeFramesStream));
}

// --compact: the writes that change nothing are dropped (the third frame's
// R8), the first write of R7 after the loop frame is kept though it changes
// nothing on the first pass (a later pass comes from the song's end), the six
// frame ends up to the last frame become one skip code of four and two 0xFF,
// and the report gives the size against the plain stream's.
TEST(Cli, CompactDropsWhatChangesNothingAndReportsTheSize) {
  TempDir dir;
  VgmBuilder vgm;
  vgm.write(7, 0x38).write(8, 15).wait_50th().loop_here().write(8, 14).wait_50th().write(8, 14).write(7, 0x38);
  for (int frame = 0; frame < 6; ++frame) vgm.wait_50th();
  write_file(dir / "song.vgm", vgm.write(8, 13).wait_50th().end().build());
  const RunResult run = run_in(dir, "--compact song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSingle50Hz + "compact: song.psg holds 35 bytes, 89.7% of the plain stream's 39\n" + kDone);
  EXPECT_EQ(read_file(dir / "song.psg"),
            psg_file({7, 0x38, 8, 15, 0xFF, 0x0E, 0x00, 8, 14, 0xFF, 7, 0x38, 0xFE, 1, 0xFF, 0xFF, 8, 13}));
}

// Two chips: each file's line gives its own sizes, and the second chip,
// which holds no loop mark, keeps its first write after the first chip's loop.
TEST(Cli, CompactReportsEachChipsFile) {
  TempDir dir;
  VgmBuilder vgm;
  vgm.dual().write(8, 15).write(0x89, 3).wait_50th().loop_here().write(8, 14).wait_50th();
  vgm.write(0x89, 3).write(0x89, 3).wait_50th().write(0x89, 4).wait_50th();
  write_file(dir / "song.vgm", vgm.end().build());
  const RunResult run = run_in(dir, "--compact song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kDual + kEstimate50Hz + "compact: song.1.psg holds 24 bytes, 100.0% of the plain stream's 24\n" +
                         "compact: song.2.psg holds 26 bytes, 92.9% of the plain stream's 28\n" + kDone);
  EXPECT_EQ(read_file(dir / "song.1.psg"), psg_file({8, 15, 0xFF, 0x0E, 0x00, 8, 14}));
  EXPECT_EQ(read_file(dir / "song.2.psg"), psg_file({9, 3, 0xFF, 0xFF, 9, 3, 0xFF, 9, 4}));
}

TEST(Cli, ConvertsGzipInputAsTheVgmItHolds) {
  TempDir dir;
  write_file(dir / "song.vgm", gzip(three_frames().build()));
  const RunResult run = run_in(dir, "song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kSingle50Hz + kDone);
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file(kThreeFramesStream));
}

// A broken .vgz: one line naming the path and what is wrong, status 1, and
// the output from before the run left as it was.
TEST(Cli, BrokenGzipInputFailsWithoutTouchingTheOutput) {
  const Bytes good = gzip(three_frames().build());
  Bytes wrong_crc = good;
  wrong_crc[good.size() - 8] ^= 0xFF;  // the trailer: CRC-32, then the length
  Bytes wrong_method = good;
  wrong_method[2] = 7;  // 8 is deflate, the only method gzip defines
  struct Case {
    const char* what;
    Bytes file;
    std::string out;
  };
  const Case cases[] = {
      {"cut short", Bytes(good.begin(), good.begin() + 30), "cannot read song.vgz: truncated gzip data\n"},
      {"a wrong CRC", wrong_crc, "cannot read song.vgz: gzip data fails its CRC check\n"},
      {"a bad header", wrong_method, "cannot read song.vgz: not a valid gzip header\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgz", c.file);
    write_file(dir / "song.psg", {1, 2, 3});
    const RunResult run = run_in(dir, "song.vgz");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(read_file(dir / "song.psg"), (Bytes{1, 2, 3})) << c.what;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgz", "song.psg"})) << c.what;
  }
}

TEST(Cli, DualModeWritesTwoFilesAndNoSingleOne) {
  TempDir dir;
  write_file(dir / "song.vgm",
             VgmBuilder().dual().write(7, 0x38).write(0x87, 0x3E).wait_60th().write(0x88, 15).wait_60th().end().build());
  const RunResult run = run_in(dir, "song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kDual + kEstimate60Hz + kDone);
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.1.psg", "song.2.psg"}));
  EXPECT_EQ(read_file(dir / "song.1.psg"), psg_file({7, 0x38}));
  EXPECT_EQ(read_file(dir / "song.2.psg"), psg_file({7, 0x3E, 0xFF, 8, 15}));
}

TEST(Cli, NamesOutputsAfterTheInputPath) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"music/a.vgm.old/b.vgm", "music/a.psg"},  // cut at the first ".vgm", directories included
      {"SONG.VGM", "SONG.VGM.psg"},              // the search is case-sensitive
      {"tune", "tune.psg"},
      {"x.vgz.vgm", "x.vgz.psg"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / c.input, three_frames().build());
    if (fs::path(c.output).has_parent_path()) fs::create_directories(dir / fs::path(c.output).parent_path().string());
    const RunResult run = run_in(dir, std::string("'") + c.input + "'");
    EXPECT_EQ(run.status, 0) << c.input;
    EXPECT_EQ(read_file(dir / c.output), psg_file(kThreeFramesStream)) << c.input;
  }
}

TEST(Cli, ReportsAnUnknownOpcodeInBothWalksAndStillWrites) {
  TempDir dir;
  write_file(dir / "song.vgm", VgmBuilder().write(1, 1).wait_50th().write(2, 2).wait_50th().write(3, 3).bytes({0x67, 0x66}).build());
  const RunResult run = run_in(dir, "song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            kHeader + kSingle + unknown_opcode("67", "8B") + kEstimate50Hz + unknown_opcode("67", "8B") + kDone);
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file({1, 1, 0xFF, 2, 2}));
}

TEST(Cli, NoEstimateGivesNotANumberAndEmptyFiles) {
  TempDir dir;
  write_file(dir / "song.vgm", VgmBuilder().dual().write(1, 1).short_wait(16).write(0x81, 1).short_wait(16).end().build());
  const RunResult run = run_in(dir, "song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kDual + kNoEstimate + kDone);
  EXPECT_EQ(read_file(dir / "song.1.psg"), psg_file({}));
  EXPECT_EQ(read_file(dir / "song.2.psg"), psg_file({}));
}

TEST(Cli, HeaderReportVariants) {
  struct Case {
    const char* what;
    std::uint32_t field;
    std::uint32_t value;
    std::string report;
  };
  const std::string tail = kEstimate50Hz + kDone;
  const Case cases[] = {
      {"clock 0 warns", 0x74, 0,
       "VGM 1.51 file found\nframe rate = 50 Hz\nwarning: AY-3-8910 clock is 0 Hz!\nAY-3-8910 clock = 0 Hz\n"
       "Chip mode: single\n"},
      {"only bit 30: no warning, dual", 0x74, 1U << 30,
       "VGM 1.51 file found\nframe rate = 50 Hz\nAY-3-8910 clock = 0 Hz\nChip mode: dual\n"},
      {"top bits left out of the clock", 0x74, 0xC0000000 | 2000000,
       "VGM 1.51 file found\nframe rate = 50 Hz\nAY-3-8910 clock = 2000000 Hz\nChip mode: dual\n"},
      {"rate is signed", 0x24, 0xFFFFFFFF,
       "VGM 1.51 file found\nframe rate = -1 Hz\nAY-3-8910 clock = 1773400 Hz\nChip mode: single\n"},
      {"version in BCD", 0x08, 0x170,
       "VGM 1.70 file found\nframe rate = 50 Hz\nAY-3-8910 clock = 1773400 Hz\nChip mode: single\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", three_frames().set_u32(c.field, c.value).build());
    const RunResult run = run_in(dir, "song.vgm");
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.out, c.report + tail) << c.what;
  }
}

TEST(Cli, ConvertsFilesShapedLikeRealOnes) {
  // Extended header with data at 0x111, EOF field a few bytes past the file's
  // end, a rate field of 0 with 60 Hz waits, other chips' commands, a single
  // 0x61 covering 30 frames, a register rewritten in one frame, loop at the
  // first command.
  VgmBuilder vgm;
  vgm.set_u32(0x08, 0x171).set_u32(0x24, 0).set_u32(0x34, 0x111 - 0x34);
  for (int i = 0x80; i < 0x111; ++i) vgm.bytes({0x00});
  vgm.loop_here().write(13, 8).bytes({0x51, 0x28, 0x00}).write(13, 8).wait_60th();
  vgm.write(0, 0x20).bytes({0x94, 0x00}).bytes({0xD2, 0, 1, 2}).wait(30 * 735).write(1, 1).wait_60th();
  for (int i = 0; i < 60; ++i) vgm.write(8, static_cast<std::uint8_t>(i & 15)).wait_60th();
  Bytes file = vgm.end().build();
  file[0x1C] = static_cast<std::uint8_t>(0x111 - 0x1C);  // loop at the first command
  file[0x1D] = 0;
  const std::uint32_t eof = static_cast<std::uint32_t>(file.size() + 8 - 4);
  for (int i = 0; i < 4; ++i) file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(eof >> (8 * i));

  TempDir dir;
  write_file(dir / "wild.vgm", file);
  const RunResult run = run_in(dir, "wild.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "VGM 1.71 file found\nframe rate = 0 Hz\nAY-3-8910 clock = 1773400 Hz\nChip mode: single\n" +
                kEstimate60Hz + kDone);
  Bytes stream{0x0E, 0x00, 13, 8, 13, 8, 0xFF, 0, 0x20};
  stream.insert(stream.end(), 30, 0xFF);
  stream.insert(stream.end(), {1, 1});
  for (int i = 0; i < 60; ++i) stream.insert(stream.end(), {0xFF, 8, static_cast<std::uint8_t>(i & 15)});
  EXPECT_EQ(read_file(dir / "wild.psg"), psg_file(stream));
}

TEST(Cli, RejectsWithoutTouchingAnyFile) {
  const Bytes good = three_frames().build();
  Bytes wrong_magic = good;
  wrong_magic[3] = 0;
  struct Case {
    const char* what;
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"no argument", "", kUsage},
      {"empty file", "empty.vgm", kNotVgm},
      {"shorter than the header", "short.vgm", kNotVgm},
      {"wrong magic", "magic.vgm", kNotVgm},
      {"gzip holding no VGM", "packed.vgz", kNotVgm},
      {"missing", "missing.vgm", "cannot open missing.vgm: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "empty.vgm", {});
    write_file(dir / "short.vgm", Bytes(good.begin(), good.begin() + 0x77));
    write_file(dir / "magic.vgm", wrong_magic);
    write_file(dir / "packed.vgz", gzip(Bytes(200, 'x')));
    const std::set<std::string> before = files_in(dir);
    const RunResult run = run_in(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(files_in(dir), before) << c.what;
  }
}

TEST(Cli, UnreadableInputFailsCleanly) {
  // Root reads any file, so as root the binary runs as the user nobody.
  const bool root = geteuid() == 0;
  const std::string launcher = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  if (root && run_in(dir, "", "", launcher).status != 1) GTEST_SKIP() << "the user nobody cannot run the binary here";
  write_file(dir / "locked.vgm", three_frames().build());
  fs::permissions(dir / "locked.vgm", fs::perms::none);
  const RunResult run = run_in(dir, "locked.vgm", "", launcher);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "cannot open locked.vgm: Permission denied\n");
  EXPECT_FALSE(fs::exists(dir / "locked.psg"));
}

TEST(Cli, ADirectoryUnderAnOutputNameFailsTheRun) {
  // The output is written during the second walk, but its failure is told
  // after that walk's own lines, as the report has always been ordered.
  struct Case {
    const char* what;
    Bytes song;
    const char* directory;
    std::string report;
  };
  const Case cases[] = {
      {"after the unknown-opcode line of each walk",
       VgmBuilder().write(1, 1).wait_50th().bytes({0x67, 0x66}).build(), "song.psg",
       kHeader + kSingle + unknown_opcode("67", "84") + kEstimate50Hz + unknown_opcode("67", "84") +
           "cannot write song.psg: Is a directory\n"},
      {"dual, the first output: neither is written", three_frames().dual().build(), "song.1.psg",
       kHeader + kDual + kEstimate50Hz + "cannot write song.1.psg: Is a directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", c.song);
    fs::create_directory(dir / c.directory);
    const RunResult run = run_in(dir, "song.vgm");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, c.report) << c.what;
    EXPECT_TRUE(fs::is_directory(dir / c.directory)) << c.what;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", c.directory})) << c.what;
  }
}

// A report that cannot be written fails the run, told on standard error;
// the PSG files already in place stay.
TEST(Cli, AReportThatCannotBeWrittenFailsTheRun) {
  struct Case {
    const char* what;
    bool closed_pipe;  // else /dev/full
    std::string err;
  };
  const Case cases[] = {
      {"a full disk", false, report_write_failure("No space left on device")},
      {"a reader that has gone away", true, report_write_failure("Broken pipe")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", long_song(false));
    int ends[2] = {-1, -1};
    if (c.closed_pipe) {
      ASSERT_EQ(pipe(ends), 0);
      close(ends[0]);
    } else {
      ends[1] = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    TempDir capture;
    const int err = open_for_capture(capture / "err");
    const pid_t pid = start_in(dir, "song.vgm", ends[1], err);
    close(ends[1]);
    close(err);
    EXPECT_EQ(wait_for_exit(pid), 1) << c.what;
    EXPECT_EQ(read_text(capture / "err"), c.err) << c.what;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.psg"})) << c.what;
    EXPECT_EQ(read_file(dir / "song.psg").size(), 17U + 2 * 1000 + 999) << c.what;
  }
}

}  // namespace
