// Folders named on the command line: the VGM files below them, in a fixed
// order, without loops, and with the folders that could not be read.
#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fixtures.h"
#include "io/input_paths.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> relative_to(const TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> relative;
  const std::string prefix = dir.path().generic_string() + "/";
  for (const std::string& path : paths) {
    EXPECT_EQ(path.rfind(prefix, 0), 0U) << path;
    relative.push_back(path.substr(prefix.size()));
  }
  return relative;
}

TEST(InputPaths, ListsVgmFilesAtAnyDepthInByteOrder) {
  TempDir dir;
  for (const char* name : {"b.vgm", "A.VGZ", "a.vgm", "a-b.Vgm", "a/x.vgz", "sub/deeper/d.vGz", "folder.vgm/f.vgm",
                           "notes.txt", "x.vgm.bak", "sub/e.vgmx", "sub/vgm", "sub/.vgz"}) {
    write_file(dir / name, {1});
  }
  fs::create_directory(dir / "empty.vgm");
  // A link back up the tree, a link to a file and a link to a folder, named like input.
  fs::create_directory_symlink("..", dir / "sub" / "loop");
  fs::create_symlink("b.vgm", dir / "link.vgm");
  fs::create_directory_symlink("sub", dir / "sub-link.vgz");
  const FolderListing listing = list_vgm_files(dir.path().string());
  // Byte order of the whole path: '-' (0x2D) < '.' (0x2E) < '/' (0x2F) < 'A' < 'a'.
  EXPECT_EQ(relative_to(dir, listing.files),
            (std::vector<std::string>{"A.VGZ", "a-b.Vgm", "a.vgm", "a/x.vgz", "b.vgm", "folder.vgm/f.vgm", "link.vgm",
                                      "sub/.vgz", "sub/deeper/d.vGz"}));
  EXPECT_TRUE(listing.failures.empty());
}

TEST(InputPaths, ReportsFoldersThatCannotBeRead) {
  TempDir dir;
  write_file(dir / "song.vgm", {1});
  struct Case {
    const char* what;
    std::string folder;
    std::errc error;
  };
  const Case cases[] = {
      {"a file named as a folder", (dir / "song.vgm").string(), std::errc::not_a_directory},
      {"a folder that is not there", (dir / "gone").string(), std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    const FolderListing listing = list_vgm_files(c.folder);
    EXPECT_TRUE(listing.files.empty()) << c.what;
    ASSERT_EQ(listing.failures.size(), 1U) << c.what;
    EXPECT_EQ(listing.failures[0].path, c.folder) << c.what;
    EXPECT_EQ(listing.failures[0].error, std::make_error_code(c.error)) << c.what;
  }
}

// Root reads every folder, so as root the listing runs as the user nobody, in
// a child process; it tells what it found on standard error and by its status.
[[noreturn]] void list_as_a_user_and_exit(const TempDir& dir) {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) std::exit(2);
  const FolderListing listing = list_vgm_files(dir.path().string());
  for (const std::string& file : listing.files) std::fprintf(stderr, "file %s\n", file.c_str());
  for (const PathFailure& failure : listing.failures) {
    std::fprintf(stderr, "failure %s: %s\n", failure.path.c_str(), failure.error.message().c_str());
  }
  const bool files_right = listing.files == std::vector<std::string>{(dir / "a.vgm").generic_string()};
  const bool failure_right = listing.failures.size() == 1 &&
                             listing.failures[0].path == (dir / "locked").generic_string() &&
                             listing.failures[0].error == std::errc::permission_denied;
  const bool as_expected = files_right && failure_right;
  std::exit(as_expected ? 0 : 1);
}

TEST(InputPaths, ReportsAnUnreadableSubfolderAndListsTheRest) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  write_file(dir / "a.vgm", {1});
  write_file(dir / "locked/b.vgm", {1});
  fs::permissions(dir / "locked", fs::perms::none);
  EXPECT_EXIT(list_as_a_user_and_exit(dir), testing::ExitedWithCode(0), "");
}

TEST(InputPaths, TellsFoldersFromFiles) {
  TempDir dir;
  write_file(dir / "song.vgm", {1});
  fs::create_directory(dir / "music");
  fs::create_directory_symlink("music", dir / "music-link");
  fs::create_symlink("song.vgm", dir / "song-link.vgm");
  EXPECT_TRUE(is_folder((dir / "music").string()));
  EXPECT_TRUE(is_folder((dir / "music-link").string()));  // named by the user: followed
  EXPECT_FALSE(is_folder((dir / "song.vgm").string()));
  EXPECT_FALSE(is_folder((dir / "song-link.vgm").string()));
  EXPECT_FALSE(is_folder((dir / "missing").string()));
}

}  // namespace
