// Runs over several inputs through the built binary: the report of each file
// after its name line, the summary, the status, and the files left behind.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "driver/command_line.h"
#include "driver/output_claims.h"
#include "fixtures.h"
#include "io/input_file.h"
#include "io/same_file.h"
#include "gzip.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

const Bytes kSong = VgmBuilder().write(7, 0x38).wait_50th().write(8, 15).wait_50th().end().build();
const Bytes kSongPsg = psg_file({7, 0x38, 0xFF, 8, 15});
const std::string kSongReport = kSingle50Hz + kDone;

std::string name_line(const std::string& path) { return "== " + path + " ==\n"; }

// A folder of songs in nested folders, with other files beside them.
void fill(const TempDir& dir) {
  write_file(dir / "pack/b.vgm", kSong);
  write_file(dir / "pack/a/one.vgz", gzip(kSong));
  write_file(dir / "pack/a/TWO.VGZ", gzip(kSong));
  write_file(dir / "pack/a/Three.Vgm", kSong);
  write_file(dir / "pack/readme.txt", {'h', 'i'});
  write_file(dir / "pack/a/cover.png", {1, 2, 3});
  std::filesystem::create_directory(dir / "pack/empty.vgm");
}

TEST(Run, SeveralInputs) {
  struct Case {
    const char* what;
    std::string args;
    std::string report;
    int status;
    std::set<std::string> outputs;
  };
  const Case cases[] = {
      {"two files, in the order given", "x.vgm w.vgm",
       name_line("x.vgm") + kSongReport + name_line("w.vgm") + kSongReport + "== 2 files converted, 0 failed ==\n", 0,
       {"x.psg", "w.psg"}},
      {"a folder: every .vgm and .vgz below it in byte order, in any letter case", "pack",
       name_line("pack/a/TWO.VGZ") + kSongReport + name_line("pack/a/Three.Vgm") + kSongReport +
           name_line("pack/a/one.vgz") + kSongReport + name_line("pack/b.vgm") + kSongReport +
           "== 4 files converted, 0 failed ==\n",
       0, {"pack/a/TWO.VGM.psg", "pack/a/Three.Vgm.psg", "pack/a/one.psg", "pack/b.psg"}},
      {"a folder without VGM files: nothing fails", "pack/empty.vgm", "== 0 files converted, 0 failed ==\n", 0, {}},
      {"gzip under a .vgm name keeps its name's rule", "packed.vgm", kSongReport, 0, {"packed.psg"}},
      {"a file named --help after --", "-- --help", kSongReport, 0, {"--help.psg"}},
      {"a file named --version after --", "-- --version", kSongReport, 0, {"--version.psg"}},
      {"a missing file among good ones", "x.vgm missing.vgm w.vgm",
       name_line("x.vgm") + kSongReport + name_line("missing.vgm") +
           "cannot open missing.vgm: No such file or directory\n" + name_line("w.vgm") + kSongReport +
           "== 2 files converted, 1 failed ==\n",
       1, {"x.psg", "w.psg"}},
      {"not VGM among good ones", "x.vgm notes.vgm", name_line("x.vgm") + kSongReport + name_line("notes.vgm") +
                                                          kNotVgm + "== 1 file converted, 1 failed ==\n",
       1, {"x.psg"}},
      {"a newline and a backslash in a name are escaped", "'new\nline\\.vgm' x.vgm",
       name_line("new\\nline\\\\.vgm") + kSongReport + name_line("x.vgm") + kSongReport +
           "== 2 files converted, 0 failed ==\n",
       0, {"new\nline\\.psg", "x.psg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fill(dir);
    write_file(dir / "x.vgm", kSong);
    write_file(dir / "w.vgm", kSong);
    write_file(dir / "packed.vgm", gzip(kSong));
    write_file(dir / "--help", kSong);
    write_file(dir / "--version", kSong);
    write_file(dir / "notes.vgm", {'n', 'o'});
    write_file(dir / "new\nline\\.vgm", kSong);
    const std::set<std::string> before = files_in(dir);
    const RunResult run = run_in(dir, c.args);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    std::set<std::string> added;
    for (const std::string& file : files_in(dir)) {
      if (!before.contains(file)) added.insert(file);
    }
    for (const std::string& output : c.outputs) {
      EXPECT_TRUE(added.contains(output)) << output;
      if (added.contains(output)) {
        EXPECT_EQ(read_file(dir / output), kSongPsg) << output;
      }
    }
    EXPECT_EQ(added, c.outputs);
  }
}

// On a terminal, the progress line names each file as it starts and is
// erased at the end; the report itself, in a file, holds none of it.
TEST(Run, ProgressOnATerminalOnly) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
  TempDir dir;
  write_file(dir / "x.vgm", kSong);
  write_file(dir / "new\nline.vgm", kSong);
  const std::string run = "'" TICKDUMP_BINARY "' --jobs=1 x.vgm 'new\nline.vgm' > report.txt";
  const RunResult terminal = run_in(dir, "", "script -qec \"" + run + "\" /dev/null >terminal.txt; true ||");
  ASSERT_EQ(terminal.status, 0);
  const std::string shown = read_text(dir / "terminal.txt");
  EXPECT_NE(shown.find("\rtickdump: 1 of 2: x.vgm"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rtickdump: 2 of 2: new\\nline.vgm"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r")) << shown;  // erased: spaces over the line, back to its start
  EXPECT_EQ(read_text(dir / "report.txt"),
            name_line("x.vgm") + kSongReport + name_line("new\\nline.vgm") + kSongReport + "== 2 files converted, 0 failed ==\n");
}

// A line shorter than the one before wipes the rest of it with spaces.
TEST(Run, AShorterProgressLineWipesTheLongerOne) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
  TempDir dir;
  write_file(dir / "a-much-longer-name.vgm", kSong);
  write_file(dir / "b.vgm", kSong);
  const std::string run = "'" TICKDUMP_BINARY "' -j 1 a-much-longer-name.vgm b.vgm > report.txt";
  ASSERT_EQ(run_in(dir, "", "script -qec \"" + run + "\" /dev/null >terminal.txt; true ||").status, 0);
  const std::string shown = read_text(dir / "terminal.txt");
  const std::string second = "\rtickdump: 2 of 2: b.vgm";
  EXPECT_NE(shown.find(second + std::string(17, ' ') + second), std::string::npos) << shown;
}

TEST(Run, OptionsAndUsage) {
  struct Case {
    std::string args;
    int status;
    std::string start;  // of standard output
  };
  const Case cases[] = {
      {"", 1, kUsage},
      {"--", 1, kUsage},
      {"--version", 0, "tickdump 1.0.0\n"},
      {"song.vgm --help", 0, "usage: tickdump [OPTION]... [--] PATH...\nConverts VGM"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", kSong);
    const RunResult run = run_in(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out.substr(0, c.start.size()), c.start) << c.args;
    if (c.start == kUsage || c.start.starts_with("tickdump")) {
      EXPECT_EQ(run.out, c.start) << c.args;
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm"})) << c.args;
  }
}

TEST(ParseCommandLine, OptionsOnlyBeforeTheDoubleDash) {
  struct Case {
    std::vector<const char*> argv;
    CommandLine::Action action;
    std::vector<std::string> paths;
  };
  using enum CommandLine::Action;
  const Case cases[] = {
      {{"tickdump"}, usage, {}},
      {{"tickdump", "a.vgm", "b"}, convert, {"a.vgm", "b"}},
      {{"tickdump", "--", "--help", "--"}, convert, {"--help", "--"}},
      {{"tickdump", "a.vgm", "--version"}, version, {}},
      {{"tickdump", "-h", "--Help"}, error, {}},  // not options of this program
      {{"tickdump", "--", "-h", "--Help"}, convert, {"-h", "--Help"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line.action, c.action) << c.argv.size();
    EXPECT_EQ(line.paths, c.paths) << c.argv.size();
  }
}

// Of several bad values, the first is named, on one line.
TEST(ParseCommandLine, TheFirstBadValueIsNamed) {
  const std::vector<const char*> argv{"tickdump", "--rate=0", "--clock=0", "-j", "0", "a.vgm"};
  const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.action, CommandLine::Action::error);
  EXPECT_EQ(line.error, "--rate=0: give a decimal number of Hz from 0.001 to 44100, such as 50 or 48.828");
}

// A VGM file's offsets count 32 bits of bytes: a file of exactly 4 GiB is
// read, a byte more is refused.
TEST(LoadInput, FourGibIsNotTooLarge) {
  EXPECT_FALSE(too_large_for_vgm(std::uint64_t{1} << 32));
  EXPECT_TRUE(too_large_for_vgm((std::uint64_t{1} << 32) + 1));
}

// tickdump coll.vgm.d/*.vgm names every output coll.psg: the first input
// writes it and every other fails, and the claims keep one entry per input
// and file, not one per pair of inputs.
TEST(OutputClaims, ManyInputsOfOneOutputName) {
  constexpr std::size_t kInputs = 10000;
  std::vector<OutputClaims::Input> inputs(kInputs);
  for (std::size_t i = 0; i < kInputs; ++i) {
    inputs[i].path = "coll.vgm.d/" + std::to_string(i) + ".vgm";
    // Named as plain VGM and as gzip, the same three names twice.
    for (int naming = 0; naming < 2; ++naming) {
      inputs[i].outputs.push_back({"coll.psg", "single"});
      inputs[i].outputs.push_back({"coll.1.psg", "first"});
      inputs[i].outputs.push_back({"coll.2.psg", "second"});
    }
  }
  OutputClaims claims(std::move(inputs));
  EXPECT_EQ(claims.size(), 3 * kInputs);
  const std::string single[] = {"coll.psg"};
  EXPECT_FALSE(claims.claim(0, single));
  for (std::size_t i = 1; i < kInputs; ++i) {
    const auto clash = claims.claim(i, single);
    ASSERT_TRUE(clash) << i;
    EXPECT_EQ(clash->output, "coll.psg");
    EXPECT_EQ(clash->earlier, "coll.vgm.d/0.vgm");
  }
}

// A folder that ignores case compares names in upper case, letters outside
// ASCII too; bytes that are not UTF-8 stay as they are.
// A link is an entry of its own: one named song.psg that points to SONG.PSG
// says nothing of how the folder compares names.
TEST(SameFile, ALinkToTheNameInOtherCaseIsNoFolderThatIgnoresCase) {
  TempDir dir;
  write_file(dir / "SONG.PSG", {1});
  std::filesystem::create_symlink("SONG.PSG", dir / "song.psg");
  SameFileKeys keys;
  keys.learn((dir / "song.psg").string());
  EXPECT_NE(keys.key((dir / "a.psg").string()), keys.key((dir / "A.psg").string()));
}

TEST(SameFile, NamesInUpperCase) {
  struct Case {
    std::string name;
    std::string upper;
  };
  const Case cases[] = {
      {"Song.psg", "SONG.PSG"},
      {"\xC3\xA4pfel.psg", "\xC3\x84PFEL.PSG"},                  // ä
      {"\xCF\x83\xCF\x82", "\xCE\xA3\xCE\xA3"},                // σ and final ς are both Σ
      {"\xD0\xBF\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F", "\xD0\x9F\xD0\x95\xD0\xA1\xD0\x9D\xD0\xAF"},  // песня
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},                    // ß has no upper case of one letter
      {"latin1-\xE9t\xE9", "LATIN1-\xE9T\xE9"},
      {"\xE6\x9B\xB2 1.psg", "\xE6\x9B\xB2 1.PSG"},              // 曲: no case
  };
  for (const Case& c : cases) EXPECT_EQ(name_in_upper_case(c.name), c.upper) << c.upper;
}

}  // namespace
