/*
 * Checks how the sound data of a VGM file is cut into commands: the length tables of the two
 * command sets, then the walk that passes each command to a handler. Most walk tests build a file
 * in memory with VgmBuilder, load it into a ConversionState and let a Recorder turn every callback
 * into a Decoded value, so that a whole walk compares as one list. The walk's result tells why and
 * where it stopped. The options in the state choose the command set, so they have to be set before
 * the walk begins.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "vgm/commands.h"
#include "vgm_builder.h"

namespace {

using vgm::CommandKind;

TEST(CommandLength, MatchesTheOpcodeTable) {
  struct Case {
    std::uint8_t opcode;
    // Counts the opcode byte itself; 0 marks an opcode that the set does not have.
    std::uint8_t length;
  };
  // The rows sit at the edges of the opcode ranges, since a slip in a range shows there first:
  // 0x40 to 0x4E take 3 bytes, and 0x4F already 2.
  const Case cases[] = {
      {0x00, 0}, {0x2F, 0}, {0x30, 2}, {0x3F, 2}, {0x40, 3}, {0x4E, 3}, {0x4F, 2}, {0x50, 2},
      {0x51, 3}, {0x5F, 3}, {0x60, 0}, {0x61, 3}, {0x62, 1}, {0x63, 1}, {0x64, 0}, {0x65, 0},
      {0x66, 1}, {0x67, 0}, {0x6F, 0}, {0x70, 1}, {0x7F, 1}, {0x80, 0}, {0x93, 0}, {0x94, 2},
      {0x95, 0}, {0x9F, 0}, {0xA0, 3}, {0xA1, 3}, {0xBF, 3}, {0xC0, 4}, {0xDF, 4}, {0xE0, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vgm::command_length(c.opcode), c.length) << std::hex << +c.opcode;
}

// The whole set adds the rest of VGM 1.71 to the classic commands, whose
// lengths it keeps.
TEST(CommandLength, TheWholeSetAddsTheRestOfTheFormat) {
  struct Case {
    std::uint8_t opcode;
    std::uint8_t length;
  };
  // For 0x67 the 7 bytes are the header alone; the walk adds the size written in it, so a block
  // with 5 bytes of data takes 12.
  const Case added[] = {
      {0x67, 7}, {0x68, 12}, {0x80, 1}, {0x81, 1}, {0x8F, 1}, {0x90, 5}, {0x91, 5},
      {0x92, 6}, {0x93, 11}, {0x95, 5}, {0xE0, 5}, {0xE1, 5}, {0xFF, 5},
  };
  for (const Case& c : added) {
    EXPECT_EQ(vgm::command_length(c.opcode, vgm::CommandSet::whole), c.length) << std::hex << +c.opcode;
    EXPECT_EQ(vgm::command_length(c.opcode), 0) << std::hex << +c.opcode;
  }
  for (const std::uint8_t unknown : Bytes{0x00, 0x2F, 0x60, 0x64, 0x65, 0x69, 0x6F, 0x96, 0x9F}) {
    EXPECT_EQ(vgm::command_length(unknown, vgm::CommandSet::whole), 0) << std::hex << +unknown;
  }
  for (unsigned opcode = 0; opcode < 256; ++opcode) {
    const auto byte = static_cast<std::uint8_t>(opcode);
    if (vgm::command_length(byte) != 0) {
      EXPECT_EQ(vgm::command_length(byte, vgm::CommandSet::whole), vgm::command_length(byte)) << std::hex << opcode;
      EXPECT_EQ(vgm::kWholeOpcodeLookup[opcode].kind, vgm::kOpcodeLookup[opcode].kind) << std::hex << opcode;
      EXPECT_EQ(vgm::kWholeOpcodeLookup[opcode].samples, vgm::kOpcodeLookup[opcode].samples) << std::hex << opcode;
    }
  }
}

TEST(CommandSet, TheModesReadTheWholeSetAndTheDefaultTheSpecifiedOne) {
  using enum vgm::CommandSet;
  EXPECT_EQ(vgm::command_set(ConversionOptions{}), classic);
  EXPECT_EQ(vgm::command_set(ConversionOptions{.mode = SlicingMode::keep_time}), whole);
  EXPECT_EQ(vgm::command_set(ConversionOptions{.ssg = true}), whole);
  EXPECT_EQ(vgm::command_set(ConversionOptions{.frame_rate = 50.0, .timing = true, .target_clock = 1000000}),
            classic);
}

// One decoded command, as the walk hands it to its handler.
struct Decoded {
  CommandKind kind;
  std::uint64_t pos;
  std::uint32_t a = 0;  // wait: samples; ay_write: register byte
  std::uint32_t b = 0;  // wait: opcode; ay_write: value
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  // std::hex stays in force after the position, so a and b print in hexadecimal too: 882 samples
  // appear as 372.
  return out << "{kind " << static_cast<int>(d.kind) << " at " << std::hex << d.pos << ": " << d.a << ", " << d.b << "}";
}

struct Recorder {
  std::vector<Decoded> commands;
  // The default is a count no walk reaches, so the recorder lets the walk run to its own end.
  std::size_t stop_after = SIZE_MAX;

  bool record(Decoded d) {
    commands.push_back(d);
    // The command is stored before the count is tested, so the one that stops the walk is in the
    // list: with stop_after 1 the first command is kept and false returned.
    return commands.size() < stop_after;
  }
  bool ay_write(std::uint64_t pos, std::uint8_t reg, std::uint8_t value) {
    return record({CommandKind::ay_write, pos, reg, value});
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) {
    return record({CommandKind::wait, pos, samples, opcode});
  }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) { return record({CommandKind::short_wait, pos, samples}); }
  bool skip(std::uint64_t pos) { return record({CommandKind::skip, pos}); }
};

std::vector<Decoded> decode_all(const ConversionState& state, vgm::WalkEnd* end = nullptr) {
  Recorder recorder;
  const vgm::WalkEnd result = vgm::walk_sound_data(state, recorder).end;
  if (end != nullptr) *end = result;
  return recorder.commands;
}

// The file with its end field set to its size.
Bytes ending_with_the_file(Bytes file) {
  // The end field at offset 4 counts from its own position, so it holds the size less 4, low byte
  // first. A file of 0x95 bytes gets 91 00 00 00.
  const auto eof = static_cast<std::uint32_t>(file.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(eof >> (8 * i));
  return file;
}

// The state of a file as --keep-time reads it: every command of the format.
ConversionState whole_set_state(const Bytes& file) {
  ConversionState state = loaded_state(file);
  // The walk takes its command set from the state's options, so the mode can be set after the file
  // is loaded.
  state.options.mode = SlicingMode::keep_time;
  return state;
}

TEST(WalkCommands, DecodesWaitsWritesAndSkips) {
  const ConversionState state = loaded_state(VgmBuilder()
                                                 .bytes({0x61, 0x72, 0x03})  // 0x0372 = 882 samples
                                                 .wait_60th()
                                                 .wait_50th()
                                                 .short_wait(16)
                                                 .short_wait(1)
                                                 .write(0x87, 0x38)  // second chip, register 7
                                                 .bytes({0xD2, 1, 2, 3})
                                                 .bytes({0x4F, 0})
                                                 .end()
                                                 .build());
  // Each position is the last one plus that command's length: the three bytes at 0x80 put the next
  // at 0x83, and the four of 0xD2 at 0x8A put 0x4F at 0x8E. The end marker reaches no callback.
  EXPECT_EQ(decode_all(state), (std::vector<Decoded>{
                                   {CommandKind::wait, 0x80, 882, 0x61},
                                   {CommandKind::wait, 0x83, 735, 0x62},
                                   {CommandKind::wait, 0x84, 882, 0x63},
                                   {CommandKind::short_wait, 0x85, 16},
                                   {CommandKind::short_wait, 0x86, 1},
                                   {CommandKind::ay_write, 0x87, 0x87, 0x38},
                                   {CommandKind::skip, 0x8A},
                                   {CommandKind::skip, 0x8E},
                               }));
}

TEST(WalkCommands, SplitsTheRegisterByteIntoChipAndRegister) {
  // 0x87 is 1000 0111 in binary: the top bit picks chip 1, the other seven give register 7.
  EXPECT_EQ(vgm::ay_chip(0x87), 1);
  EXPECT_EQ(vgm::ay_register(0x87), 7);
  EXPECT_EQ(vgm::ay_chip(0x7F), 0);
  EXPECT_EQ(vgm::ay_register(0x7F), 0x7F);  // registers 16 to 127 are kept as they are
  EXPECT_EQ(vgm::ay_register(0xFF), 0x7F);
}

TEST(WalkCommands, StopsWhenTheHandlerSaysSo) {
  const ConversionState state =
      loaded_state(VgmBuilder().wait_50th().write(1, 1).write(2, 2).write(3, 3).wait_50th().end().build());
  // The stops fall on a wait, on the first and second of a run of writes, and on the last command
  // before the end marker. In the last case the handler's answer must win over the marker behind
  // it.
  for (const std::size_t stop_after : {1U, 2U, 3U, 5U}) {
    Recorder recorder;
    recorder.stop_after = stop_after;
    const vgm::WalkStop stop = vgm::walk_sound_data(state, recorder);
    EXPECT_EQ(stop.end, vgm::WalkEnd::handler);
    EXPECT_EQ(recorder.commands.size(), stop_after);
    EXPECT_EQ(stop.pos, recorder.commands.back().pos);
  }
}

TEST(WalkCommands, StopsAtEndMarkerWithoutLookingFurther) {
  testing::internal::CaptureStdout();
  // 0x67 is unknown to the classic set, so a walk that looked beyond the marker would report
  // unknown_opcode instead.
  const ConversionState state = loaded_state(VgmBuilder().wait_50th().end().bytes({0x67, 0x66}).build());
  vgm::WalkEnd end = vgm::WalkEnd::handler;
  EXPECT_EQ(decode_all(state, &end).size(), 1U);
  EXPECT_EQ(end, vgm::WalkEnd::end_marker);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(WalkCommands, StopsAtUnknownOpcode) {
  VgmBuilder builder;
  // Like the end field, the data offset counts from its own position: 0x34 + 0xCC = 0x100. The
  // padding bytes of 0x00 are unknown opcodes too, so a walk started at 0x80 would also stop, and
  // the position checked below tells the two apart.
  builder.set_u32(0x34, 0x100 - 0x34);  // data at 0x100
  for (int i = 0; i < 0x80; ++i) builder.bytes({0x00});  // padding up to 0x100
  builder.bytes({0x67, 0x66, 0x00}).wait_50th();
  Recorder recorder;
  const vgm::WalkStop stop = vgm::walk_sound_data(loaded_state(builder.build()), recorder);
  EXPECT_TRUE(recorder.commands.empty());
  EXPECT_EQ(stop.end, vgm::WalkEnd::unknown_opcode);
  EXPECT_EQ(stop.pos, 0x100U);
  EXPECT_EQ(stop.status(), 1);
}

// A handler writes only the methods it uses: the others default to going on.
TEST(WalkCommands, AHandlerWithOnlyWaitsSeesOnlyWaits) {
  struct WaitsOnly {
    std::vector<std::uint32_t> samples;
    bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t wait_samples) {
      samples.push_back(wait_samples);
      return true;
    }
  } waits;
  const ConversionState state =
      loaded_state(VgmBuilder().write(7, 0x38).short_wait(3).bytes({0x4F, 0}).wait_60th().end().build());
  EXPECT_EQ(vgm::walk_sound_data(state, waits).end, vgm::WalkEnd::end_marker);
  // The wait of 3 samples is missing because commands from 0x70 to 0x7F arrive through short_wait,
  // which this handler lacks.
  EXPECT_EQ(waits.samples, (std::vector<std::uint32_t>{735}));
}

TEST(WalkCommands, NeverReadsPastTheDataOrTheFile) {
  using enum vgm::WalkEnd;
  struct Case {
    const char* what;
    Bytes file;
    std::size_t commands;
    // limit means the next command would start at or past the end of the data; cut_off means a
    // command started but its bytes run past the file.
    vgm::WalkEnd end;
  };
  const Bytes two_frames = VgmBuilder().wait_50th().wait_50th().build();  // no 0x66
  const auto far_end = [](Bytes file) {
    file[4] = 0xF0;  // declared end far beyond the file
    return file;
  };
  Bytes end_inside_last_command = concat(VgmBuilder().wait_50th().build(), {0x61, 0x72, 0x03});
  // The command occupies 0x81 to 0x83 and the declared end becomes 0x82, just behind its opcode.
  // Since a command is judged by where it starts, its operands are still read.
  end_inside_last_command[4] = static_cast<std::uint8_t>(end_inside_last_command.size() - 4 - 2);
  Bytes run_across_end = concat(two_frames, {0xA0, 1, 2, 0xA0, 3, 4, 0xA0, 5, 6});
  // The writes start at 0x82, 0x85 and 0x88, and the declared end is 0x81 + 4 = 0x85. The second
  // starts right there and is not read, which leaves two waits and one write.
  run_across_end[4] = 0x7C + 2 + 3;  // end_pos after the first write: the run stops there
  Bytes data_past_end = two_frames;
  data_past_end[0x34] = 0x60;  // data at 0x94, past the 0x82 bytes of the file
  Bytes data_at_end = two_frames;
  data_at_end[4] = 0x7C;  // end_pos 0x80 == data_pos
  const Case cases[] = {
      {"no end marker: stops at the end of the data", two_frames, 2, limit},
      {"declared end past the file: stops at the file's end", far_end(two_frames), 2, limit},
      {"last write cut off by the end of the file", far_end(concat(two_frames, {0xA0, 0x07})), 2, cut_off},
      {"last 4-byte command cut off", far_end(concat(two_frames, {0xD2, 1, 2})), 2, cut_off},
      {"a 4-byte command that ends the file", far_end(concat(two_frames, {0xD2, 1, 2, 3})), 3, limit},
      {"a write that ends the file", far_end(concat(two_frames, {0xA0, 1, 2})), 3, limit},
      {"a run of writes whose last is cut off", far_end(concat(two_frames, {0xA0, 1, 2, 0xA0, 3, 4, 0xA0, 5})), 4,
       cut_off},
      {"a run of writes across the declared end", run_across_end, 3, limit},
      {"operands past end_pos inside the file are read", end_inside_last_command, 2, limit},
      {"data start past the file", data_past_end, 0, limit},
      {"data start at the declared end", data_at_end, 0, limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    vgm::WalkEnd end = handler;
    EXPECT_EQ(decode_all(loaded_state(c.file), &end).size(), c.commands);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// The commands only the whole set reads, between two writes: decoded there
// by their lengths, the writes after them still read; the classic set
// stops at each as at an unknown opcode.
TEST(WalkCommands, TheWholeSetReadsPastWhatTheSpecifiedSetStopsAt) {
  struct Case {
    const char* what;
    Bytes command;
    Decoded decoded;  // at 0x83
  };
  // Many operand bytes are opcodes in their own right, 0xA0 for a write or 0x66 for the end, so a
  // length that is wrong by some bytes would show as an extra write or an early end.
  const Case cases[] = {
      {"data block: 7 bytes and its 5 of data", {0x67, 0x66, 0x82, 5, 0, 0, 0, 0xA0, 0xA0, 0xA0, 0x66, 0x67},
       {CommandKind::skip, 0x83}},
      {"empty data block", {0x67, 0x66, 0x00, 0, 0, 0, 0}, {CommandKind::skip, 0x83}},
      {"PCM RAM write", {0x68, 0x66, 0x00, 0xA0, 0xA0, 0xA0, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66},
       {CommandKind::skip, 0x83}},
      {"0x80: a sample from the data bank and no wait", {0x80}, {CommandKind::skip, 0x83}},
      {"0x81: one sample", {0x81}, {CommandKind::short_wait, 0x83, 1}},
      {"0x8F: 15 samples", {0x8F}, {CommandKind::short_wait, 0x83, 15}},
      {"stream setup", {0x90, 0, 2, 0, 0x66}, {CommandKind::skip, 0x83}},
      {"stream data", {0x91, 0, 0, 1, 0x66}, {CommandKind::skip, 0x83}},
      {"stream frequency", {0x92, 0, 0x44, 0xAC, 0, 0}, {CommandKind::skip, 0x83}},
      {"stream start", {0x93, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x66}, {CommandKind::skip, 0x83}},
      {"stream start, short form", {0x95, 0, 1, 0, 0x66}, {CommandKind::skip, 0x83}},
      {"PCM data bank seek", {0xE0, 0x66, 0x66, 0x66, 0x66}, {CommandKind::skip, 0x83}},
      {"the last opcode", {0xFF, 0xA0, 0, 0, 0x66}, {CommandKind::skip, 0x83}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes joined on by hand lie past the end the builder recorded, so the field has to be
    // set again or the walk would stop at 0x83.
    const Bytes file =
        ending_with_the_file(concat(concat(VgmBuilder().write(8, 1).build(), c.command), {0xA0, 9, 2, 0x63, 0x66}));
    const std::uint64_t after = 0x83 + c.command.size();
    vgm::WalkEnd end = vgm::WalkEnd::handler;
    EXPECT_EQ(decode_all(whole_set_state(file), &end),
              (std::vector<Decoded>{{CommandKind::ay_write, 0x80, 8, 1},
                                    c.decoded,
                                    {CommandKind::ay_write, after, 9, 2},
                                    {CommandKind::wait, after + 3, 882, 0x63}}));
    EXPECT_EQ(end, vgm::WalkEnd::end_marker);

    Recorder recorder;
    const vgm::WalkStop stop = vgm::walk_sound_data(loaded_state(file), recorder);
    EXPECT_EQ(recorder.commands, (std::vector<Decoded>{{CommandKind::ay_write, 0x80, 8, 1}}));
    EXPECT_EQ(stop.end, vgm::WalkEnd::unknown_opcode);
    EXPECT_EQ(stop.pos, 0x83U);
  }
}

// A data block's size is checked against the loaded bytes, and never added
// to its position before it is: a size that runs past them ends the walk
// silently, as any command cut off does.
TEST(WalkCommands, ADataBlockRunningPastTheEnd) {
  using enum vgm::WalkEnd;
  struct Case {
    const char* what;
    Bytes file;
    std::size_t commands;
    vgm::WalkEnd end;
    std::uint64_t pos;  // where it stopped: at the block, or past it
  };
  const Bytes frame = VgmBuilder().wait_50th().build();  // 0x80; no 0x66: the data ends with the file
  const auto far_end = [](Bytes file) {
    file[4] = 0xF0;  // declared end far beyond the file
    return file;
  };
  Bytes inside_the_file = concat(frame, {0x67, 0x66, 0, 4, 0, 0, 0, 1, 2, 3, 4, 0x63});
  // The block starts at 0x81 and its data fills 0x88 to 0x8B; the declared end is 0x8A, the third
  // of those bytes. The block is taken whole, the walk stops at 0x8C, and the 0x63 there is not
  // read.
  inside_the_file[4] = 0x7C + 1 + 7 + 2;  // end_pos inside the block's data: the walk ends past the block
  // The largest size tests the addition: 7 + 0xFFFFFFFF wraps to 6 in 32 bits, which would fit the
  // 14 bytes left in the file. On cut_off the position stays at the block, 0x81, and no callback
  // is made for it.
  const Case cases[] = {
      {"a block that ends the file", far_end(concat(frame, {0x67, 0x66, 0, 2, 0, 0, 0, 1, 2})), 2, limit, 0x8A},
      {"one byte past the file", far_end(concat(frame, {0x67, 0x66, 0, 3, 0, 0, 0, 1, 2})), 1, cut_off, 0x81},
      {"the largest size", far_end(concat(frame, {0x67, 0x66, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7})), 1,
       cut_off, 0x81},
      {"its size cut off", far_end(concat(frame, {0x67, 0x66, 0, 2, 0})), 1, cut_off, 0x81},
      {"the declared end inside its data", inside_the_file, 2, limit, 0x8C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    Recorder recorder;
    const vgm::WalkStop stop = vgm::walk_sound_data(whole_set_state(c.file), recorder);
    EXPECT_EQ(recorder.commands.size(), c.commands);
    EXPECT_EQ(stop.end, c.end);
    EXPECT_EQ(stop.pos, c.pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

}  // namespace
