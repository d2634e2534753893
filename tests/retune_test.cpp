// Periods retuned to a target clock (--clock), and an SSG's from its own
// clocks as its prescaler changes them: the PSG files and the report of
// small logs.
#include <gtest/gtest.h>

#include "converted_run.h"
#include "fixtures.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

struct ClockCase {
  const char* what;
  std::uint32_t target;
  VgmBuilder vgm;
  Bytes stream;
  std::string line;  // the retuning's line
};

// From the builder's 1,773,400 Hz.
TEST(Retune, PeriodsRescaledToTheTarget) {
  const ClockCase cases[] = {
      {"a fine byte alone crosses into the coarse byte", 3546800, VgmBuilder().write(0, 0x90).wait_50th().end(),
       {0, 0x20, 1, 0x01}, "periods retuned from 1773400 Hz to 3546800 Hz\n"},
      {"a coarse byte alone, and the fine byte that changes with it", 886700,
       VgmBuilder().write(2, 0x41).write(3, 0x03).wait_50th().end(), {2, 0x21, 3, 0x01, 2, 0xA1},
       "periods retuned from 1773400 Hz to 886700 Hz\n"},
      {"rounded to the nearest: 256 at 1 MHz is 144.36, 449 is 253.18", 1000000,
       VgmBuilder().write(5, 1).write(4, 0xC1).wait_50th().end(), {5, 0, 4, 0x90, 4, 0xFD},
       "periods retuned from 1773400 Hz to 1000000 Hz\n"},
      {"tone clamped at 4095, each write counted", 3546800,
       VgmBuilder().write(1, 0x0F).write(0, 0xFF).wait_50th().end(), {1, 0x0F, 0, 0xFF, 0, 0xFF},
       "periods retuned from 1773400 Hz to 3546800 Hz, 2 clamped to the register's range\n"},
      {"tone C clamped at 4095", 3546800, VgmBuilder().write(5, 0x0F).write(4, 0xFF).wait_50th().end(),
       {5, 0x0F, 4, 0xFF, 4, 0xFF}, "periods retuned from 1773400 Hz to 3546800 Hz, 2 clamped to the register's range\n"},
      {"noise: 5 bits, halved, then clamped at 31", 886700,
       VgmBuilder().write(6, 20).wait_50th().write(6, 0xE0 | 31).wait_50th().end(), {6, 10, 0xFF, 6, 16},
       "periods retuned from 1773400 Hz to 886700 Hz\n"},
      {"noise doubled past 31", 3546800, VgmBuilder().write(6, 20).wait_50th().end(), {6, 31},
       "periods retuned from 1773400 Hz to 3546800 Hz, 1 clamped to the register's range\n"},
      {"a period of 0 plays as 1: a tone of 0 at a quarter of the clock is clamped to 1", 443350,
       VgmBuilder().write(0, 0).wait_50th().end(), {0, 1},
       "periods retuned from 1773400 Hz to 443350 Hz, 1 clamped to the register's range\n"},
      {"envelope: 16 bits, R13 kept in place, twice: each write restarts it", 886700,
       VgmBuilder().write(11, 0).write(12, 0x80).write(13, 14).wait_50th().write(13, 14).wait_50th().end(),
       {11, 1, 12, 0x40, 11, 0, 13, 14, 0xFF, 13, 14}, "periods retuned from 1773400 Hz to 886700 Hz\n"},
      {"envelope clamped at 65535", 3546800, VgmBuilder().write(12, 0x90).wait_50th().end(), {12, 0xFF, 11, 0xFF},
       "periods retuned from 1773400 Hz to 3546800 Hz, 1 clamped to the register's range\n"},
      {"the other registers as they were, past R15 included", 886700,
       VgmBuilder().write(7, 0x38).write(8, 0x10).write(14, 3).write(0x20, 5).wait_50th().end(),
       {7, 0x38, 8, 0x10, 14, 3, 0x20, 5}, "periods retuned from 1773400 Hz to 886700 Hz\n"},
      {"the same clock: the bytes as they are, junk coarse bits included", 1773400,
       VgmBuilder().write(1, 0xF3).write(0, 0x90).write(6, 0xFF).write(12, 0x90).wait_50th().end(),
       {1, 0xF3, 0, 0x90, 6, 0xFF, 12, 0x90}, "periods kept: the target clock is the source clock, 1773400 Hz\n"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted run = convert(c.vgm, {.target_clock = c.target});
    EXPECT_EQ(run.report, kSingle50Hz + c.line + kDone);
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(c.stream));
  }
}

TEST(Retune, TheSecondChipsClampsCounted) {
  const VgmBuilder vgm = VgmBuilder().dual().write(0, 0x10).write(0x86, 20).wait_50th().end();
  const Converted run = convert(vgm, {.target_clock = 3546800});
  EXPECT_EQ(run.report, kHeader + kDual + kEstimate50Hz +
                            "periods retuned from 1773400 Hz to 3546800 Hz, 1 clamped to the register's range\n" +
                            kDone);
  ASSERT_EQ(run.files.size(), 2U);
  EXPECT_EQ(run.files[0].bytes, psg_file({0, 0x20}));
  EXPECT_EQ(run.files[1].bytes, psg_file({6, 31}));
}

// A frame of more writes than the slicer's buffer holds (2,048 at first)
// reaches the retuning in pieces, the writes past the buffer read again from
// the input: each of them retuned, and a prescaler change among them writes
// again the periods of the frames before, in both slicings.
TEST(Retune, AFrameLongerThanTheSlicersBufferRetunedWhole) {
  constexpr int kWrites = 3000;
  VgmBuilder ay;
  Bytes ay_stream;
  for (int i = 0; i < kWrites; ++i) {
    const auto value = static_cast<std::uint8_t>(1 + i % 127);
    ay.write(0, value);
    ay_stream.insert(ay_stream.end(), {0, static_cast<std::uint8_t>(2 * value)});
  }
  ay.wait_50th().write(0, 3).wait_50th().end();
  ay_stream.insert(ay_stream.end(), {0xFF, 0, 6});

  // The SSG at 1 MHz from reset, at 4 MHz after 2F: tone A 0x100 -> 0x40,
  // envelope 0x1000 -> 0x400, tone B 0x80 -> 0x20.
  VgmBuilder ssg;
  ssg.opn(0x44, 2000000).opn_write(0x55, 0, 0).opn_write(0x55, 1, 1).opn_write(0x55, 12, 0x10).wait_50th();
  Bytes ssg_stream{0, 0, 1, 1, 12, 0x10, 0xFF};
  for (int i = 0; i < kWrites; ++i) {
    const auto value = static_cast<std::uint8_t>(i & 0x0F);
    ssg.opn_write(0x55, 8, value);
    ssg_stream.insert(ssg_stream.end(), {8, value});
  }
  ssg.opn_write(0x55, 0x2F, 0).opn_write(0x55, 2, 0x80).wait_50th().end();
  ssg_stream.insert(ssg_stream.end(), {0, 0x40, 1, 0, 11, 0, 12, 4, 2, 0x20});

  struct Case {
    const char* what;
    ConversionOptions options;
    const VgmBuilder& vgm;
    const Bytes& stream;
  };
  const Case cases[] = {
      {"AY, --clock", {.target_clock = 3546800}, ay, ay_stream},
      {"AY, --clock, --keep-time", {.mode = SlicingMode::keep_time, .target_clock = 3546800}, ay, ay_stream},
      {"SSG, its prescaler", kSsg, ssg, ssg_stream},
      {"SSG, its prescaler, --keep-time", {.mode = SlicingMode::keep_time, .ssg = true}, ssg, ssg_stream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted run = convert(c.vgm, c.options);
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(c.stream));
  }
}

// The writes past a long frame's buffer are read again from the input with
// the prescaler as it stood where they start: there a 2E after the 2F of an
// earlier frame keeps the clock (select bits 01 play as 00), where it would
// halve the clock after reset.
TEST(Retune, APrescalerWriteReadAgainInALongFrameKeepsTheSettingBeforeIt) {
  VgmBuilder ssg;
  ssg.opn(0x44, 2000000).opn_write(0x55, 0, 0).opn_write(0x55, 1, 1).wait_50th().opn_write(0x55, 0x2F, 0).wait_50th();
  Bytes stream{0, 0, 1, 1, 0xFF, 0, 0x40, 1, 0, 0xFF};
  for (int i = 0; i < 3000; ++i) {
    const auto value = static_cast<std::uint8_t>(i & 0x0F);
    ssg.opn_write(0x55, 8, value);
    stream.insert(stream.end(), {8, value});
  }
  ssg.opn_write(0x55, 0x2E, 0).opn_write(0x55, 9, 1).wait_50th().end();
  stream.insert(stream.end(), {9, 1});
  for (const ModeTraits& mode : kModes) {
    SCOPED_TRACE(mode.label);
    const Converted run = convert(ssg, {.mode = mode.mode, .ssg = true});
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(stream));
  }
}

TEST(Retune, SsgRetunedFromItsClockAtTheStart) {
  const VgmBuilder vgm = VgmBuilder().opn(0x44, 4000000).opn_write(0x55, 0x2F, 0).opn_write(0x55, 0, 0x20).wait_50th()
                             .opn_write(0x55, 0x2E, 0).wait_50th().opn_write(0x55, 0x2D, 0).wait_50th().end();
  const Converted run = convert(vgm, {.ssg = true, .target_clock = 2000000});
  // 8 MHz at the start (2F); 2E from there keeps it; 2D then sets both bits: 4 MHz.
  EXPECT_EQ(run.report, ssg_header("SSG of the YM2203 (chip clock 4000000 Hz): AY-3-8910 clock = 8000000 Hz") +
                            kEstimate50Hz +
                            "SSG prescaler changed 1 time during the music: the periods after each change retuned "
                            "to 2000000 Hz\n"
                            "periods retuned from 8000000 Hz to 2000000 Hz\n" + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file({0, 0x08, 0xFF, 0xFF, 0, 0x10, 1, 0}));
}

TEST(Retune, AnAyClockOfZeroKeepsThePeriods) {
  const Converted run = convert(VgmBuilder().set_u32(0x74, 0).write(0, 0x90).wait_50th().end(), {.target_clock = 1000000});
  EXPECT_EQ(run.report, kVersion + "warning: AY-3-8910 clock is 0 Hz!\nAY-3-8910 clock = 0 Hz\n" + kSingle +
                            kEstimate50Hz + "warning: periods kept: the source clock is 0 Hz\n" + kDone);
  EXPECT_EQ(run.files[0].bytes, psg_file({0, 0x90}));
}

}  // namespace
