// What a user's files go through when a run fails or is interrupted, through
// the built binary: a file under an output name is the previous one or a
// whole new one, never a partial one, and no temporary file stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_runner.h"
#include "fixtures.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kReport50Hz = report_text::kSingle50Hz;

// Frames of 110 samples and waits of 2 x 65535 samples between them: each
// 15 bytes of input ask for about 1,200 bytes of output.
Bytes huge_output_song(int groups) {
  VgmBuilder vgm;
  for (int i = 0; i < groups; ++i) vgm.write(8, static_cast<std::uint8_t>(i & 15)).wait(65535).wait(65535).wait(110).wait(110);
  return vgm.end().build();
}

const Bytes kOldOutput(100, 0xAA);

TEST(Replace, AFailedWriteLeavesThePreviousFilesWhole) {
  // ulimit -f 1 allows 1 KiB. Without the trap SIGXFSZ has its default
  // action, which would kill the run in the middle of the write.
  struct Case {
    const char* what;
    std::string shell_prefix;
    bool dual;
  };
  const Case cases[] = {
      {"file-size limit, SIGXFSZ at its default", "ulimit -f 1;", false},
      {"file-size limit, SIGXFSZ ignored", "ulimit -f 1; trap '' XFSZ;", false},
      {"dual, both outputs over the limit", "ulimit -f 1;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "song.vgm", long_song(c.dual));
    const std::vector<std::string> outputs =
        c.dual ? std::vector<std::string>{"song.1.psg", "song.2.psg"} : std::vector<std::string>{"song.psg"};
    for (const std::string& output : outputs) write_file(dir / output, kOldOutput);
    const RunResult run = run_in(dir, "song.vgm", c.shell_prefix);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("cannot write " + outputs[0] + ": File too large\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("done"), std::string::npos);
    std::set<std::string> expected{"song.vgm"};
    for (const std::string& output : outputs) {
      expected.insert(output);
      EXPECT_EQ(read_file(dir / output), kOldOutput) << output;
    }
    EXPECT_EQ(files_in(dir), expected);
  }
}

TEST(Replace, DualModeSecondOutputFailingKeepsBothPreviousFiles) {
  // Chip 0's file is small, chip 1's passes the limit; the first is
  // complete, but it replaces nothing unless both can.
  VgmBuilder vgm;
  vgm.dual().write(7, 0x38);
  for (int i = 0; i < 1000; ++i) vgm.write(0x88, static_cast<std::uint8_t>(i & 15)).wait_50th();
  struct Case {
    const char* what;
    std::string shell_prefix;
    std::string message;
    bool second_is_directory;
  };
  const Case cases[] = {
      {"second file over the size limit", "ulimit -f 1;", "cannot write song.2.psg: File too large\n", false},
      {"a directory under the second name", "", "cannot write song.2.psg: Is a directory\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "song.vgm", vgm.end().build());
    write_file(dir / "song.1.psg", kOldOutput);
    if (c.second_is_directory) {
      fs::create_directory(dir / "song.2.psg");
    } else {
      write_file(dir / "song.2.psg", kOldOutput);
    }
    const RunResult run = run_in(dir, "song.vgm", c.shell_prefix);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.substr(run.out.size() - c.message.size()), c.message);
    EXPECT_EQ(read_file(dir / "song.1.psg"), kOldOutput);
    if (!c.second_is_directory) {
      EXPECT_EQ(read_file(dir / "song.2.psg"), kOldOutput);
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.1.psg", "song.2.psg"}));
  }
}

// The size of the first file in dir whose name starts with a dot, or 0.
std::uintmax_t temporary_file_size(const TempDir& dir) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir.path(), error)) {
    if (entry.path().filename().string().starts_with(".")) return entry.file_size(error);
  }
  return 0;
}

// Starts a run on dir/song.vgm and waits until its temporary file has passed
// 1 MiB. Returns the run's process id, or -1 when the run ended first (a busy
// machine may not schedule the caller in time), which proves nothing.
pid_t start_and_wait_for_output(const TempDir& dir, const std::string& args) {
  const pid_t pid = start_in(dir, args);
  while (temporary_file_size(dir) < (1U << 20)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return pid;
}

// Runs args in dir, whose song.vgm asks for a large output over an old
// song.psg, and sends signal_number once the temporary file has passed 1 MiB.
// The run's wait status, or -1 when every run ended before that.
int interrupt_while_writing(const TempDir& dir, const std::string& args, int signal_number) {
  pid_t pid = -1;
  for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
    write_file(dir / "song.psg", kOldOutput);
    pid = start_and_wait_for_output(dir, args);
  }
  if (pid < 0) return -1;
  kill(pid, signal_number);
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST(Replace, InterruptedWhileWritingLeavesThePreviousFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    write_file(dir / "song.vgm", huge_output_song(300000));  // 4.5 MB asking for 360 MB
    const int status = interrupt_while_writing(dir, "song.vgm", signal_number);
    ASSERT_NE(status, -1) << "every run ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(read_file(dir / "song.psg"), kOldOutput);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm", "song.psg"}));
  }
}

TEST(Replace, InterruptedInARunOverSeveralFilesKeepsTheFilesConvertedBefore) {
  TempDir dir;
  write_file(dir / "first.vgm", long_song(false));
  write_file(dir / "song.vgm", huge_output_song(300000));
  const int status = interrupt_while_writing(dir, "first.vgm song.vgm", SIGINT);
  ASSERT_NE(status, -1) << "every run ended before it could be interrupted";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(read_file(dir / "song.psg"), kOldOutput);
  EXPECT_EQ(read_file(dir / "first.psg").size(), 17U + 2 * 1000 + 999);
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"first.vgm", "first.psg", "song.vgm", "song.psg"}));
}

TEST(Replace, InterruptedWhileSeveralFilesAreWrittenAtOnceLeavesNoTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    write_file(dir / "other.vgm", huge_output_song(300000));
    write_file(dir / "other.psg", kOldOutput);
    write_file(dir / "song.vgm", huge_output_song(300000));
    const int status = interrupt_while_writing(dir, "--jobs=2 other.vgm song.vgm", signal_number);
    ASSERT_NE(status, -1) << "every run ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(read_file(dir / "song.psg"), kOldOutput);
    EXPECT_EQ(read_file(dir / "other.psg"), kOldOutput);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"other.vgm", "other.psg", "song.vgm", "song.psg"}));
  }
}

TEST(Replace, TwoRunsOnOneOutputNameLeaveOneWholeFile) {
  // a.vgm and a.vgm.old both write a.psg, with different frames.
  const Bytes first = huge_output_song(3000);
  const Bytes second = long_song(false, 9);
  TempDir reference;
  write_file(reference / "first.vgm", first);
  write_file(reference / "second.vgm", second);
  ASSERT_EQ(run_in(reference, "first.vgm").status, 0);
  ASSERT_EQ(run_in(reference, "second.vgm").status, 0);
  const Bytes first_psg = read_file(reference / "first.psg");
  const Bytes second_psg = read_file(reference / "second.psg");
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    write_file(dir / "a.vgm", first);
    write_file(dir / "a.vgm.old", second);
    const std::string both = "'" TICKDUMP_BINARY "' a.vgm >/dev/null & '" TICKDUMP_BINARY "' a.vgm.old >/dev/null; wait;";
    EXPECT_EQ(run_in(dir, "", both + " true || ").status, 0);
    const Bytes result = read_file(dir / "a.psg");
    EXPECT_TRUE(result == first_psg || result == second_psg) << "round " << round << ": " << result.size() << " bytes";
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"a.vgm", "a.vgm.old", "a.psg"}));
  }
}

TEST(Replace, AnOutputNameNearTheFileSystemLimitStillWorks) {
  // 250 of the 255 bytes a name may have: the temporary name beside it keeps
  // only part of it.
  const std::string base(246, 'n');
  TempDir dir;
  write_file(dir / (base + ".vgm"), long_song(false));
  const RunResult run = run_in(dir, "'" + base + ".vgm'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(files_in(dir), (std::set<std::string>{base + ".vgm", base + ".psg"}));
}

TEST(Replace, ASymbolicLinkIsReplacedAndANewFileGetsThePlainPermissions) {
  TempDir dir;
  write_file(dir / "song.vgm", long_song(false));
  write_file(dir / "elsewhere.psg", kOldOutput);
  fs::create_symlink("elsewhere.psg", dir / "song.psg");
  const RunResult run = run_in(dir, "song.vgm", "umask 027;");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kReport50Hz + report_text::kDone);
  EXPECT_FALSE(fs::is_symlink(dir / "song.psg"));
  EXPECT_EQ(read_file(dir / "song.psg").size(), 17U + 2 * 1000 + 999);
  EXPECT_EQ(read_file(dir / "elsewhere.psg"), kOldOutput);
  struct stat status {};
  ASSERT_EQ(stat((dir / "song.psg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640U);  // 0666 less the umask
}

}  // namespace
