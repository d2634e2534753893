// Runs over folders as people keep them: each file's outputs beside it, no
// output written twice, only regular files read, every name shown safely,
// and the same report on one thread or several.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "cli_runner.h"
#include "fixtures.h"
#include "gzip.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace report_text;

// Two frames at 50 Hz with one write each. In kSongPsg below, 0xFF ends the first frame and stands
// between the two writes; the wait that closes the song adds no byte after 8, 15.
const Bytes kSong = VgmBuilder().write(7, 0x38).wait_50th().write(8, 15).wait_50th().end().build();
// Bit 7 of the register number picks the second chip, so 0x88 is R8 of chip two. Such a log yields
// two files, .1.psg and .2.psg, which lets one input clash over two output names.
const Bytes kDualSong = VgmBuilder().dual().write(7, 0x38).wait_50th().write(0x88, 15).wait_50th().end().build();
const Bytes kSongPsg = psg_file({7, 0x38, 0xFF, 8, 15});
const std::string kSongReport = kSingle50Hz + kDone;

// Heads a file's part of the report when the run is given several inputs or a folder. A run of one
// named file prints neither this line nor the summary, as the FIFO and trailing garbage tests
// below show.
std::string name_line(const std::string& path) { return "== " + path + " ==\n"; }

// Only the converted count changes the noun: summary(1, 1) gives "== 1 file converted, 1 failed
// ==" and summary(2, 0) gives "== 2 files converted, 0 failed ==".
std::string summary(unsigned converted, unsigned failed) {
  return "== " + std::to_string(converted) + (converted == 1 ? " file" : " files") + " converted, " +
         std::to_string(failed) + " failed ==\n";
}

// Leaves a socket's entry in the folder: bind creates it under the path, and it stays after the
// descriptor is closed. An ASSERT here ends only this helper, not the test that called it, though
// the test is still marked as failed.
void make_socket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // sun_path is a short fixed array, so a deep temporary folder could overflow it. Strictly less
  // keeps one byte free, and the zeroed struct makes that byte the terminator.
  ASSERT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, name.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// The files a run added to dir.
std::set<std::string> added_by(const TempDir& dir, const std::function<RunResult()>& run, RunResult& result) {
  // Compares names only, taken before and after the run: a file that the run overwrites does not
  // count as added. Tests that care about an existing file's contents read it back themselves.
  const std::set<std::string> before = files_in(dir);
  result = run();
  std::set<std::string> added;
  for (const std::string& file : files_in(dir)) {
    if (!before.contains(file)) added.insert(file);
  }
  return added;
}

// Each case builds its folder in a TempDir of its own, runs the binary there and compares the
// whole report, the status and the set of new files. The order of the name lines is part of what
// is tested: arguments as given, a folder's files by path.
TEST(ArchiveRun, FolderLayouts) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string args;
    std::string report;
    int status;
    std::set<std::string> outputs;  // each holding kSongPsg
  };
  const Case cases[] = {
      {"a .vgm and a .vgz of one song side by side: the first converts, the second is named and fails",
       [](const TempDir& dir) {
         // Both names lose their extension and arrive at pack/song.psg. The earlier input in the
         // run's order gets the output, and the later one fails without stopping the run.
         write_file(dir / "pack/song.vgm", kSong);
         write_file(dir / "pack/song.vgz", gzip(kSong));
       },
       "pack",
       name_line("pack/song.vgm") + kSongReport + name_line("pack/song.vgz") +
           "cannot convert pack/song.vgz: its output pack/song.psg is written from pack/song.vgm in this run\n" +
           summary(1, 1),
       1, {"pack/song.psg"}},
      {"the same file named twice, once by another path",
       [](const TempDir& dir) { write_file(dir / "song.vgm", kSong); }, "song.vgm ./song.vgm",
       name_line("song.vgm") + kSongReport + name_line("./song.vgm") +
           "cannot convert ./song.vgm: its output ./song.psg is written from song.vgm in this run\n" + summary(1, 1),
       1, {"song.psg"}},
      {"a folder named like a VGM file keeps each file's outputs beside it",
       [](const TempDir& dir) {
         // For a file named on the command line the output name is cut at the first ".vgm" of the
         // path, folders included, which would turn this one into coll.psg. Files found by listing
         // a folder must keep the folder part whole.
         write_file(dir / "coll.vgm.d/a.vgm", kSong);
         write_file(dir / "coll.vgm.d/sub.vgm/b.vgm", kSong);
       },
       "coll.vgm.d",
       name_line("coll.vgm.d/a.vgm") + kSongReport + name_line("coll.vgm.d/sub.vgm/b.vgm") + kSongReport +
           summary(2, 0),
       0, {"coll.vgm.d/a.psg", "coll.vgm.d/sub.vgm/b.psg"}},
      {"a folder reached through a link to it is the folder itself",
       [](const TempDir& dir) {
         write_file(dir / "real/song.vgm", kSong);
         write_file(dir / "real/song.vgz", gzip(kSong));
         // The link's target is relative to the folder that holds the link, so "real" means
         // dir/real. The outputs real/song.psg and link/song.psg differ as text but are one file,
         // so comparing path strings would miss the clash.
         fs::create_directory_symlink("real", dir / "link");
       },
       "real/song.vgm link/song.vgz",
       name_line("real/song.vgm") + kSongReport + name_line("link/song.vgz") +
           "cannot convert link/song.vgz: its output link/song.psg is written from real/song.vgm in this run\n" +
           summary(1, 1),
       1, {"real/song.psg"}},
      {"songs of one name in two folders are two files",
       [](const TempDir& dir) {
         write_file(dir / "pack/a/song.vgm", kSong);
         write_file(dir / "pack/b/song.vgm", kSong);
       },
       "pack", name_line("pack/a/song.vgm") + kSongReport + name_line("pack/b/song.vgm") + kSongReport + summary(2, 0),
       0, {"pack/a/song.psg", "pack/b/song.psg"}},
      {"names that differ in case only are two files in a folder that tells them apart",
       [](const TempDir& dir) {
         // The extensions differ too, so both inputs exist on any volume; only the outputs,
         // Song.psg and song.psg, differ by case alone. This case needs a temporary folder that
         // tells case apart.
         write_file(dir / "pack/Song.vgm", kSong);
         write_file(dir / "pack/song.vgz", gzip(kSong));
       },
       "pack/Song.vgm pack/song.vgz",
       name_line("pack/Song.vgm") + kSongReport + name_line("pack/song.vgz") + kSongReport + summary(2, 0), 0,
       {"pack/Song.psg", "pack/song.psg"}},
      // A folder that finds a file under its name with the case of its
      // letters swapped ignores case, as a FAT stick or a Windows or macOS
      // volume does; a hard link makes one anywhere.
      {"names that differ in case only are one file in a folder that ignores case",
       [](const TempDir& dir) {
         write_file(dir / "pack/Song.vgm", kSong);
         // sONG.VGM is Song.vgm with every letter's case swapped, so a lookup of the swapped name
         // finds the same file. The arguments name the two songs instead of the folder, which
         // keeps the link itself from being an input.
         fs::create_hard_link(dir / "pack/Song.vgm", dir / "pack/sONG.VGM");
         write_file(dir / "pack/song.vgz", gzip(kSong));
       },
       "pack/Song.vgm pack/song.vgz",
       name_line("pack/Song.vgm") + kSongReport + name_line("pack/song.vgz") +
           "cannot convert pack/song.vgz: its output pack/song.psg is written from pack/Song.vgm in this run\n" +
           summary(1, 1),
       1, {"pack/Song.psg"}},
      {"of two outputs written already, the first is named",
       [](const TempDir& dir) {
         write_file(dir / "song.1.vgm", kSong);
         write_file(dir / "song.2.vgm", kSong);
         // The two-chip log would write song.1.psg and song.2.psg, and the single-chip songs
         // before it have taken both names. The report still gives one line, for song.1.psg.
         write_file(dir / "song.vgm", kDualSong);
       },
       "song.1.vgm song.2.vgm song.vgm",
       name_line("song.1.vgm") + kSongReport + name_line("song.2.vgm") + kSongReport + name_line("song.vgm") +
           "cannot convert song.vgm: its output song.1.psg is written from song.1.vgm in this run\n" + summary(2, 1),
       1, {"song.1.psg", "song.2.psg"}},
      {"an uncompressed file named .vgz keeps its whole name",
       [](const TempDir& dir) { write_file(dir / "pack/plain.vgz", kSong); }, "pack",
       name_line("pack/plain.vgz") + kSongReport + summary(1, 0), 0, {"pack/plain.vgz.psg"}},
      {"a FIFO, a link to a device and a socket are skipped, and said so once for their folder",
       [](const TempDir& dir) {
         write_file(dir / "pack/song.vgm", kSong);
         ASSERT_EQ(mkfifo((dir / "pack/fifo.vgm").c_str(), 0644), 0);
         // The link is counted as a device, so it is the target's type that decides. Reading it as
         // a song would never reach an end, since /dev/zero supplies bytes without limit.
         fs::create_symlink("/dev/zero", dir / "pack/zero.vgm");
         make_socket(dir / "pack/socket.vgm");
       },
       "pack", "skipped in pack: 1 FIFO, 1 device, 1 socket\n" + name_line("pack/song.vgm") + kSongReport + summary(1, 0),
       0, {"pack/song.psg"}},
      {"a folder linked into itself is not followed, and said so",
       [](const TempDir& dir) {
         write_file(dir / "pack/song.vgm", kSong);
         // "." is resolved from the link's own folder, so pack/again is pack. Following it would
         // find the same song again as pack/again/song.vgm, pack/again/again/song.vgm and so on.
         fs::create_directory_symlink(".", dir / "pack/again");
       },
       "pack", "skipped in pack: 1 link to a folder\n" + name_line("pack/song.vgm") + kSongReport + summary(1, 0), 0,
       {"pack/song.psg"}},
      {"a folder named twice is listed once",
       [](const TempDir& dir) { write_file(dir / "pack/song.vgm", kSong); }, "pack pack",
       name_line("pack/song.vgm") + kSongReport + "skipped in pack: 1 folder listed already\n" + summary(1, 0), 0,
       {"pack/song.psg"}},
      {"names with a C1 control, bytes that are not UTF-8 and a right-to-left override are escaped",
       [](const TempDir& dir) {
         write_file(dir / "pack/csi\xC2\x9B" "2J.vgm", kSong);
         write_file(dir / "pack/latin1-\xE9t\xE9.vgm", kSong);
         write_file(dir / "pack/evil\xE2\x80\xAEmgv.txt.vgm", kSong);
         write_file(dir / "pack/caf\xC3\xA9 \xE2\x99\xAA.vgm", kSong);  // printable UTF-8 prints as it is
       },
       "pack",
       name_line("pack/caf\xC3\xA9 \xE2\x99\xAA.vgm") + kSongReport + name_line("pack/csi\\u009B2J.vgm") +
           kSongReport + name_line("pack/evil\\u202Emgv.txt.vgm") + kSongReport +
           name_line("pack/latin1-\\xE9t\\xE9.vgm") + kSongReport + summary(4, 0),
       0,
       {"pack/caf\xC3\xA9 \xE2\x99\xAA.psg", "pack/csi\xC2\x9B" "2J.psg", "pack/evil\xE2\x80\xAEmgv.txt.psg",
        "pack/latin1-\xE9t\xE9.psg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    RunResult run;
    const std::set<std::string> added = added_by(dir, [&] { return run_in(dir, c.args); }, run);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(added, c.outputs);
    for (const std::string& output : c.outputs) {
      // A missing output has already failed the comparison of the sets; reading it as well would
      // only add a second failure for the same cause.
      if (added.contains(output)) {
        EXPECT_EQ(read_file(dir / output), kSongPsg) << output;
      }
    }
  }
}

// An input whose output is another input of the run fails before anything is
// written, whatever the order, the threads or --force: that input stays whole.
TEST(ArchiveRun, NoOutputReplacesAnInputOfTheRun) {
  // Used by the --to-vgm case, where both inputs hold PSG data whatever their extensions say.
  const Bytes psg = psg_file({7, 0x38});
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string args;
    std::string report;
    std::set<std::string> added;
    std::string kept;  // the input that must stay as it was
    Bytes kept_bytes;
  };
  const std::string b_psg_as_input = "cannot convert b.vgm: its output b.psg is an input of this run\n";
  const Case cases[] = {
      {"a VGM log named b.psg after b.vgm",
       [](const TempDir& dir) {
         write_file(dir / "b.vgm", kSong);
         // A VGM log in spite of its name. It has no ".vgm" to cut, so its own output is b.psg.psg
         // and it converts normally while b.vgm fails.
         write_file(dir / "b.psg", kSong);
       },
       "-j 1 b.vgm b.psg", name_line("b.vgm") + b_psg_as_input + name_line("b.psg") + kSongReport + summary(1, 1),
       {"b.psg.psg"}, "b.psg", kSong},
      {"before it, on two threads", [](const TempDir& dir) {
         // With b.psg first, its conversion may be finished before b.vgm is looked at. b.vgm must
         // fail all the same, because b.psg is an input of the run, not because it is still in
         // use.
         write_file(dir / "b.vgm", kSong);
         write_file(dir / "b.psg", kSong);
       },
       "-j 2 b.psg b.vgm", name_line("b.psg") + kSongReport + name_line("b.vgm") + b_psg_as_input + summary(1, 1),
       {"b.psg.psg"}, "b.psg", kSong},
      {"a folder's file and an input named through a link to the folder",
       [](const TempDir& dir) {
         write_file(dir / "pack/b.vgm", kSong);
         write_file(dir / "pack/b.psg", kSong);
         // Listing pack takes in b.vgm but not b.psg, which becomes an input only through
         // link/b.psg. The clash with pack/b.psg shows only when both paths are taken to the same
         // file.
         fs::create_directory_symlink("pack", dir / "link");
       },
       "-j 2 pack link/b.psg",
       name_line("pack/b.vgm") + "cannot convert pack/b.vgm: its output pack/b.psg is an input of this run\n" +
           name_line("link/b.psg") + kSongReport + summary(1, 1),
       {"pack/b.psg.psg"}, "pack/b.psg", kSong},
      {"the second chip's output of a two-chip log",
       [](const TempDir& dir) {
         write_file(dir / "d.vgm", kDualSong);
         // Only the second output name is taken, yet the log fails as a whole: d.1.psg is not
         // among the added files either.
         write_file(dir / "d.2.psg", kSong);
       },
       "-j 1 d.vgm d.2.psg",
       name_line("d.vgm") + "cannot convert d.vgm: its output d.2.psg is an input of this run\n" + name_line("d.2.psg") +
           kSongReport + summary(1, 1),
       {"d.2.psg.psg"}, "d.2.psg", kSong},
      {"PSG to VGM with --force",
       [&](const TempDir& dir) {
         write_file(dir / "x.psg", psg);
         // x.psg would become x.vgm, which --force would otherwise allow to be replaced. x.vgm is
         // itself converted, to x.vgm.vgm, and must still hold its PSG bytes afterwards.
         write_file(dir / "x.vgm", psg);
       },
       "--to-vgm --force x.psg x.vgm",
       name_line("x.psg") + "cannot convert x.psg: its output x.vgm is an input of this run\n" + name_line("x.vgm") +
           "wrote x.vgm.vgm\n" + summary(1, 1),
       {"x.vgm.vgm"}, "x.vgm", psg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    RunResult run;
    const std::set<std::string> added = added_by(dir, [&] { return run_in(dir, c.args); }, run);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(read_file(dir / c.kept), c.kept_bytes);
  }
}

// A FIFO is never opened for reading: the run ends at once, named or listed.
TEST(ArchiveRun, AFifoNamedOnTheCommandLineFailsWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "x.vgm").c_str(), 0644), 0);
  write_file(dir / "song.vgm", kSong);
  // Opening a FIFO that has no writer blocks. If the binary did so, timeout would end it after 20
  // seconds with status 124, and the check for status 1 would fail instead of the test hanging.
  const RunResult alone = run_in(dir, "x.vgm", "", "timeout 20");
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "cannot read x.vgm: not a regular file\n");
  const RunResult among = run_in(dir, "x.vgm song.vgm", "", "timeout 20");
  EXPECT_EQ(among.status, 1);
  EXPECT_EQ(among.out, name_line("x.vgm") + "cannot read x.vgm: not a regular file\n" + name_line("song.vgm") +
                           kSongReport + summary(1, 1));
}

// A bind mount shows a folder inside itself under another name: listed once.
TEST(ArchiveRun, ABindMountedFolderIsListedOnce) {
  // Tries out the very options the run needs. -r maps the user to root inside a new user namespace
  // and -m gives it mounts of its own, so no real privilege is needed where the system permits
  // this.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace here (unshare -rm is refused) to bind a folder into itself";
  }
  TempDir dir;
  write_file(dir / "pack/song.vgm", kSong);
  fs::create_directory(dir / "pack/inner");
  // The launcher goes before the binary and its arguments, so inside sh -c the binary is $0 and
  // "pack" is $@. The mount exists only in that namespace and goes away with the process, leaving
  // pack/inner an empty folder for the clean-up.
  const RunResult run =
      run_in(dir, "pack", "", "unshare -rm sh -c 'mount --bind pack pack/inner && exec \"$0\" \"$@\"'");
  EXPECT_EQ(run.out, "skipped in pack: 1 folder listed already\n" + name_line("pack/song.vgm") + kSongReport +
                         summary(1, 0));
  EXPECT_EQ(run.status, 0);
}

// Root reads every folder, so as root the run goes as the user nobody.
TEST(ArchiveRun, UnreadableFoldersFailTheRunInTheOrderOfTheirPaths) {
  const bool root = geteuid() == 0;
  const std::string launcher = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  TempDir dir;
  // The user nobody must be able to enter the temporary folder; pack is opened up further down for
  // the same reason, as song.psg is written into it.
  fs::permissions(dir.path(), fs::perms::all);
  // Without arguments the binary prints its usage and exits with 1. Any other status means that
  // the launcher could not start it as nobody, which says nothing about the code under test.
  if (root && run_in(dir, "", "", launcher).status != 1) GTEST_SKIP() << "the user nobody cannot run the binary here";
  write_file(dir / "pack/song.vgm", kSong);
  // Created out of path order on purpose of the check below, which expects them sorted. The x.vgm
  // files are written before the folders lose their permissions.
  for (const char* folder : {"pack/b", "pack/a", "pack/c/deep", "pack/a2"}) {
    write_file(dir / folder / "x.vgm", kSong);
  }
  fs::permissions(dir / "pack", fs::perms::all);
  for (const char* folder : {"pack/b", "pack/a", "pack/c/deep", "pack/a2"}) {
    fs::permissions(dir / folder, fs::perms::none);
  }
  const RunResult run = run_in(dir, "pack", "", launcher);
  std::string expected;
  // Path order puts pack/a before pack/a2, and the folder lines come ahead of the song's. Each
  // unreadable folder counts as one failure, so the summary is 1 converted and 4 failed; the x.vgm
  // files inside are never seen.
  for (const char* folder : {"pack/a", "pack/a2", "pack/b", "pack/c/deep"}) {
    expected += name_line(folder) + "cannot read " + folder + ": Permission denied\n";
  }
  EXPECT_EQ(run.out, expected + name_line("pack/song.vgm") + kSongReport + summary(1, 4));
  EXPECT_EQ(run.status, 1);
}

// The report and the outputs are those of one file at a time, on any number
// of threads.
TEST(ArchiveRun, SeveralAtOnceReportsAsOneAtATime) {
  TempDir dir;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "pack/" + std::to_string(i);
    write_file(dir / (name + ".vgm"), kSong);
    // The z keeps the outputs apart: 3.vgm gives 3.psg and 3z.vgz gives 3z.psg. The loop thus adds
    // 24 songs that all convert.
    write_file(dir / (name + "z.vgz"), gzip(kSong));
  }
  write_file(dir / "pack/bad.vgm", {'n', 'o'});
  const Bytes packed = gzip(kSong);
  // Thirty bytes end in the middle of the gzip data, so this file fails while being unpacked,
  // whereas bad.vgm fails as no VGM file.
  write_file(dir / "pack/cut.vgz", Bytes(packed.begin(), packed.begin() + 30));
  write_file(dir / "pack/same.vgm", kSong);
  // Clashes with same.vgm over same.psg. The first in path order must win even when another thread
  // reaches this one sooner, or the report would change from run to run.
  write_file(dir / "pack/same.vgz", gzip(kSong));
  const RunResult one = run_in(dir, "--jobs=1 pack");
  std::set<std::string> outputs = files_in(dir);
  // The empty string gives no job option at all and so covers the default count.
  for (const char* jobs : {"--jobs=4", "-j 3", ""}) {
    for (const std::string& file : files_in(dir)) {
      // Clears the outputs of the run before; otherwise a run that wrote nothing would still match
      // the expected set of files.
      if (file.ends_with(".psg")) fs::remove(dir / file);
    }
    const RunResult several = run_in(dir, std::string(jobs) + " pack");
    EXPECT_EQ(several.out, one.out) << jobs;
    EXPECT_EQ(several.status, one.status) << jobs;
    EXPECT_EQ(files_in(dir), outputs) << jobs;
  }
  EXPECT_EQ(one.status, 1);
  // 24 songs from the loop and same.vgm make 25 converted; bad.vgm, cut.vgz and same.vgz are the 3
  // failures. This guards against runs that agree with each other but are all wrong.
  EXPECT_NE(one.out.find(summary(25, 3)), std::string::npos) << one.out;
}

// Covers zero, a word, a count above the range, a missing value and an empty one. Each must be
// refused before any work: one line that names --jobs, even where -j was typed, and no output
// beside the song.
TEST(ArchiveRun, BadJobCounts) {
  TempDir dir;
  write_file(dir / "song.vgm", kSong);
  for (const char* args : {"--jobs=0 song.vgm", "--jobs=x song.vgm", "-j 65 song.vgm", "song.vgm -j", "--jobs= song.vgm"}) {
    const RunResult run = run_in(dir, args);
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_NE(run.out.find("--jobs"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm"})) << args;
  }
}

// Bytes after the last gzip member are left alone with a warning, as gzip -d does.
TEST(ArchiveRun, TrailingGarbageAfterGzipIsWarnedOf) {
  TempDir dir;
  // The gzip member itself is whole, so the song converts in full with status 0; the three extra
  // bytes cost only the warning, which comes before the song's own report.
  write_file(dir / "song.vgz", concat(gzip(kSong), {'x', 'y', 'z'}));
  const RunResult run = run_in(dir, "song.vgz");
  EXPECT_EQ(run.out, "warning: trailing garbage ignored after the gzip data\n" + kSongReport);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "song.psg"), kSongPsg);
}

}  // namespace
