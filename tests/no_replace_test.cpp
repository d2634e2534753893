// Outputs that must not replace a file: the file system refuses the name at
// the moment of the move, not a look beforehand.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "cli_runner.h"
#include "fixtures.h"
#include "io/replacing_file.h"
#include "no_replace_check.h"

namespace {

namespace fs = std::filesystem;

TEST(NoReplace, WhatHoldsTheNameAtTheMoveIsKept) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& final_path);  // just before the move
    int error;
  };
  const Case cases[] = {
      {"nothing: the file takes the name", [](const fs::path&) {}, 0},
      {"a file", [](const fs::path& path) { write_file(path, {'t', 'h', 'e', 'i', 'r', 's'}); }, EEXIST},
      {"a broken symbolic link", [](const fs::path& path) { fs::create_symlink("nowhere", path); }, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes ours{'o', 'u', 'r', 's'};
    {
      ReplacingFile file((dir / "out").string());
      ASSERT_TRUE(file.write(ours) && file.close());
      c.make(dir / "out");
      EXPECT_EQ(file.place_without_replacing(), c.error == 0);
      EXPECT_EQ(file.error(), c.error);
    }
    EXPECT_EQ(files_in(dir), std::set<std::string>{"out"});  // no temporary file left
    if (c.error == 0) {
      EXPECT_EQ(read_file(dir / "out"), ours);
    } else if (!fs::is_symlink(dir / "out")) {
      EXPECT_EQ(read_file(dir / "out"), Bytes({'t', 'h', 'e', 'i', 'r', 's'}));
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

TEST(NoReplace, AFileThatTakesTheVgmNameWhileItIsWrittenIsKept) {
  TempDir dir;
  EXPECT_EQ(no_replace_check::run(dir.path()), "");
}

}  // namespace
