/*
 * Checks how write_outputs turns the streams put into a PsgOutputs into PSG files: stream 0 alone
 * in single mode, one file per stream in dual mode. Each test names files inside its own temporary
 * folder, feeds both sinks through one helper and compares what is on disk. The failure tests also
 * capture standard output, where the reason is printed.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "psg/writer.h"

namespace {

namespace fs = std::filesystem;

// Sets the names of both modes whatever dual is, so that a test can look for the files the other
// mode would write.
ConversionState state_for(const TempDir& dir, bool dual) {
  ConversionState state;
  state.dual = dual;
  state.single_name = (dir / "song.psg").string();
  state.dual_names = {(dir / "song.1.psg").string(), (dir / "song.2.psg").string()};
  return state;
}

bool write(const ConversionState& state, const Bytes& stream0, const Bytes& stream1) {
  PsgOutputs outputs(state);
  outputs.sink(0).put(stream0);
  outputs.sink(1).put(stream1);
  return write_outputs(outputs);
}

TEST(WriteOutputs, SingleModeWritesStreamZeroOnly) {
  TempDir dir;
  ASSERT_TRUE(write(state_for(dir, false), {7, 0x38, 8, 0x0F, 0xFF, 8, 0x0E}, {1, 1}));
  EXPECT_EQ(read_file(dir / "song.psg"),
            (Bytes{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 7, 0x38, 8, 0x0F, 0xFF, 8, 0x0E}));
  EXPECT_FALSE(fs::exists(dir / "song.1.psg"));
  EXPECT_FALSE(fs::exists(dir / "song.2.psg"));
}

TEST(WriteOutputs, DualModeWritesBothAndNoSingleFile) {
  TempDir dir;
  ASSERT_TRUE(write(state_for(dir, true), {}, {1, 1}));
  EXPECT_EQ(read_file(dir / "song.1.psg"), psg_file({}));
  // 16 header bytes and the first 0xFF: an empty stream still makes a file.
  EXPECT_EQ(read_file(dir / "song.1.psg").size(), 17U);
  EXPECT_EQ(read_file(dir / "song.2.psg"), psg_file({1, 1}));
  EXPECT_FALSE(fs::exists(dir / "song.psg"));
}

TEST(WriteOutputs, ReplacesAnExistingFile) {
  TempDir dir;
  // Longer than the 19 bytes that replace it, so a tail left from the old file would show.
  write_file(dir / "song.psg", Bytes(1000, 0xAA));
  ASSERT_TRUE(write(state_for(dir, false), {5, 5}, {}));
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file({5, 5}));
}

TEST(WriteOutputs, StopsAtAFileThatCannotBeCreated) {
  TempDir dir;
  fs::create_directory(dir / "song.1.psg");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write(state_for(dir, true), {1, 1}, {2, 2}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "cannot write " + (dir / "song.1.psg").string() + ": Is a directory\n");
  EXPECT_TRUE(fs::is_directory(dir / "song.1.psg"));
  // The first failure ends the writing: nothing blocks this second name, yet it is not written.
  EXPECT_FALSE(fs::exists(dir / "song.2.psg"));
}

TEST(WriteOutputs, ParentThatIsAFileFailsWithoutTouchingIt) {
  TempDir dir;
  write_file(dir / "blob", {1, 2, 3});
  ConversionState state = state_for(dir, false);
  state.single_name = (dir / "blob" / "song.psg").string();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write(state, {1, 1}, {}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "cannot write " + state.single_name + ": Not a directory\n");
  EXPECT_EQ(read_file(dir / "blob"), (Bytes{1, 2, 3}));
}

}  // namespace
