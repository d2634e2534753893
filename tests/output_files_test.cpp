/*
 * Runs OutputFiles against real files in a temporary directory. The helper opens one sink per
 * output, puts the preamble and the stream through it, and returns what close_all reports, so a
 * problem with any path surfaces there and not at open. The tests then read the directory back,
 * after success for the exact bytes and after failure for what was left behind.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fixtures.h"
#include "output/files.h"
#include "psg/psg_format.h"

namespace {

namespace fs = std::filesystem;

struct Output {
  std::string path;
  Bytes stream;
};

// Each stream as a PSG file, all of them completed together: the failure, if any.
std::optional<OutputFailure> write(const std::vector<Output>& outputs) {
  OutputFiles files;
  for (const Output& output : outputs) {
    // No result is checked here or at the puts: a path that cannot be created still yields a sink
    // to write to.
    OutputSink& sink = files.open(output.path);
    put_preamble(sink);
    sink.put(output.stream);
  }
  return files.close_all();
}

TEST(OutputFiles, WritesThePreambleThenTheStream) {
  TempDir dir;
  ASSERT_FALSE(write({{(dir / "song.psg").string(), {7, 0x38, 8, 0x0F, 0xFF, 8, 0x0E}}}));
  // Spelled out byte by byte instead of through psg_file: 16 header bytes, the 0xFF that begins
  // frame 0, then the stream unchanged.
  EXPECT_EQ(read_file(dir / "song.psg"),
            (Bytes{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 7, 0x38, 8, 0x0F, 0xFF, 8, 0x0E}));
}

TEST(OutputFiles, WritesEveryFileOpened) {
  TempDir dir;
  ASSERT_FALSE(write({{(dir / "song.1.psg").string(), {}}, {(dir / "song.2.psg").string(), {1, 1}}}));
  EXPECT_EQ(read_file(dir / "song.1.psg"), psg_file({}));
  // An empty stream still leaves the preamble: 16 header bytes and one 0xFF.
  EXPECT_EQ(read_file(dir / "song.1.psg").size(), 17U);
  EXPECT_EQ(read_file(dir / "song.2.psg"), psg_file({1, 1}));
  // Exactly the two outputs, so no temporary or partial file stays beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(OutputFiles, ReplacesAnExistingFile) {
  TempDir dir;
  // Far longer than the 19 bytes that replace it, so a leftover tail would show.
  write_file(dir / "song.psg", Bytes(1000, 0xAA));
  ASSERT_FALSE(write({{(dir / "song.psg").string(), {5, 5}}}));
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file({5, 5}));
}

TEST(OutputFiles, StopsAtAFileThatCannotBeCreated) {
  TempDir dir;
  // A directory already holding the output's name makes that output impossible to create.
  fs::create_directory(dir / "song.1.psg");
  const auto failure = write({{(dir / "song.1.psg").string(), {1, 1}}, {(dir / "song.2.psg").string(), {2, 2}}});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->path, (dir / "song.1.psg").string());
  EXPECT_EQ(failure->error, EISDIR);
  EXPECT_TRUE(fs::is_directory(dir / "song.1.psg"));
  // The second path is usable on its own, yet the earlier failure must keep it from appearing.
  EXPECT_FALSE(fs::exists(dir / "song.2.psg"));
}

TEST(OutputFiles, ParentThatIsAFileFailsWithoutTouchingIt) {
  TempDir dir;
  write_file(dir / "blob", {1, 2, 3});
  const std::string path = (dir / "blob" / "song.psg").string();
  const auto failure = write({{path, {1, 1}}});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->path, path);
  EXPECT_EQ(failure->error, ENOTDIR);
  EXPECT_EQ(read_file(dir / "blob"), (Bytes{1, 2, 3}));
}

}  // namespace
