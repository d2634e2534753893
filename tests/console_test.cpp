// The console a run reports to: a terminal, or a file or pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures.h"
#include "io/console.h"

namespace {

TEST(Console, TellsTerminalsFromFilesAndPipes) {
  TempDir dir;
  std::FILE* file = std::fopen((dir / "out").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(is_terminal(file));
  std::fclose(file);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* pipe_end = fdopen(ends[1], "w");
  EXPECT_FALSE(is_terminal(pipe_end));
  std::fclose(pipe_end);
  close(ends[0]);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(is_terminal(terminal));
  std::fclose(terminal);
  close(master);
  EXPECT_FALSE(console_is_ours_alone());  // only Windows opens a console for one run
}

}  // namespace
