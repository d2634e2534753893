#include <gtest/gtest.h>

#include "fixtures.h"
#include "vgm/commands.h"
#include "vgm_builder.h"

namespace {

using vgm::Command;
using vgm::CommandKind;

TEST(CommandLength, MatchesTheOpcodeTable) {
  struct Case {
    std::uint8_t opcode;
    std::uint8_t length;
  };
  const Case cases[] = {
      {0x00, 0}, {0x2F, 0}, {0x30, 2}, {0x3F, 2}, {0x40, 3}, {0x4E, 3}, {0x4F, 2}, {0x50, 2},
      {0x51, 3}, {0x5F, 3}, {0x60, 0}, {0x61, 3}, {0x62, 1}, {0x63, 1}, {0x64, 0}, {0x65, 0},
      {0x66, 1}, {0x67, 0}, {0x6F, 0}, {0x70, 1}, {0x7F, 1}, {0x80, 0}, {0x93, 0}, {0x94, 2},
      {0x95, 0}, {0x9F, 0}, {0xA0, 3}, {0xA1, 3}, {0xBF, 3}, {0xC0, 4}, {0xDF, 4}, {0xE0, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vgm::command_length(c.opcode), c.length) << std::hex << +c.opcode;
}

std::vector<Command> decode_all(const ConversionState& state, bool* stopped_at_unknown = nullptr) {
  vgm::CommandReader reader(state);
  std::vector<Command> commands;
  Command command;
  while (reader.next(command)) commands.push_back(command);
  if (stopped_at_unknown) *stopped_at_unknown = reader.stopped_at_unknown_opcode();
  return commands;
}

TEST(CommandReader, DecodesWaitsWritesAndSkips) {
  const ConversionState state = loaded_state(VgmBuilder()
                                                 .bytes({0x61, 0x72, 0x03})  // 0x0372 = 882 samples
                                                 .wait_60th()
                                                 .wait_50th()
                                                 .short_wait(16)
                                                 .write(0x87, 0x38)  // second chip, register 7
                                                 .bytes({0xD2, 1, 2, 3})
                                                 .end()
                                                 .build());
  const std::vector<Command> commands = decode_all(state);
  ASSERT_EQ(commands.size(), 6U);
  EXPECT_EQ(commands[0].wait(), 882U);
  EXPECT_EQ(commands[0].pos, 0x80U);
  EXPECT_EQ(commands[1].wait(), 735U);
  EXPECT_EQ(commands[2].wait(), 882U);
  EXPECT_EQ(commands[3].kind, CommandKind::short_wait);
  EXPECT_EQ(commands[3].wait(), 16U);
  EXPECT_EQ(commands[4].kind, CommandKind::ay_write);
  EXPECT_EQ(commands[4].chip(), 1);
  EXPECT_EQ(commands[4].reg(), 7);
  EXPECT_EQ(commands[4].value(), 0x38);
  EXPECT_EQ(commands[5].kind, CommandKind::skip);
  EXPECT_EQ(commands[5].pos, 0x89U);
}

TEST(CommandReader, StopsAtEndMarkerWithoutLookingFurther) {
  testing::internal::CaptureStdout();
  const ConversionState state = loaded_state(VgmBuilder().wait_50th().end().bytes({0x67, 0x66}).build());
  bool unknown = true;
  EXPECT_EQ(decode_all(state, &unknown).size(), 1U);
  EXPECT_FALSE(unknown);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CommandReader, ReportsAndStopsAtUnknownOpcode) {
  VgmBuilder builder;
  builder.set_u32(0x34, 0x100 - 0x34);  // data at 0x100
  for (int i = 0; i < 0x80; ++i) builder.bytes({0x00});  // padding up to 0x100
  builder.bytes({0x67, 0x66, 0x00}).wait_50th();
  testing::internal::CaptureStdout();
  bool unknown = false;
  EXPECT_TRUE(decode_all(loaded_state(builder.build()), &unknown).empty());
  EXPECT_TRUE(unknown);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown opcode 67 at offset 100!\n");
}

TEST(CommandReader, NeverReadsPastTheDataOrTheFile) {
  struct Case {
    const char* what;
    Bytes file;
    std::size_t commands;
  };
  const Bytes two_frames = VgmBuilder().wait_50th().wait_50th().build();  // no 0x66
  Bytes end_past_file = two_frames;
  end_past_file[4] = 0xF0;  // declared end far beyond the file
  Bytes truncated_write = concat(two_frames, {0xA0, 0x07});
  truncated_write[4] = 0xF0;
  Bytes end_inside_last_command = concat(VgmBuilder().wait_50th().build(), {0x61, 0x72, 0x03});
  end_inside_last_command[4] = static_cast<std::uint8_t>(end_inside_last_command.size() - 4 - 2);
  Bytes data_past_end = two_frames;
  data_past_end[0x34] = 0x60;  // data at 0x94, past the 0x82 bytes of the file
  Bytes data_at_end = two_frames;
  data_at_end[4] = 0x7C;  // end_pos 0x80 == data_pos
  const Case cases[] = {
      {"no end marker: stops at the end of the data", two_frames, 2},
      {"declared end past the file: stops at the file's end", end_past_file, 2},
      {"last command cut off by the end of the file", truncated_write, 2},
      {"operands past end_pos inside the file are read", end_inside_last_command, 2},
      {"data start past the file", data_past_end, 0},
      {"data start at the declared end", data_at_end, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_EQ(decode_all(loaded_state(c.file)).size(), c.commands);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

}  // namespace
