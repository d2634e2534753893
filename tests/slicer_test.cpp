/*
 * Builds VGM logs in memory, walks them with slice_frames and compares the records handed over for
 * each of two chips with expected ones. Each test goes through slice(), which loads the log,
 * overrides the frame period and lets a FrameCollector gather the output, so expectations are
 * plain lists of frame number, loop flag and register/value bytes. The cases pin down when
 * accumulated wait samples count as a frame boundary, which record carries the loop flag, and what
 * happens to writes that no boundary closes. The last ones push the limits: frame counters near
 * 2^31 - 1, an opcode that stops the walk, and frames of over a megabyte.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "fixtures.h"
#include "slicer/frame_consumer.h"
#include "vgm_builder.h"

namespace {

// An owning copy of one record. The writes are register/value pairs laid end to end, and equality
// compares them byte for byte, so a reordered or merged write fails a test.
struct Frame {
  std::int32_t frame;
  bool loop;
  Bytes writes;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  out << "{" << f.frame << (f.loop ? " loop" : "") << ":";
  // The unary plus promotes the byte to int; without it the stream would print a character instead
  // of a number.
  for (auto b : f.writes) out << " " << +b;
  return out << "}";
}

using Frames = std::vector<Frame>;

struct Sliced {
  Frames chip0, chip1;
};

// Gathers what the slicer hands over, joining the pieces of a long frame.
class FrameCollector final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    chips[chip].push_back({record.frame, record.loop, Bytes(record.writes.begin(), record.writes.end())});
  }
  // The ASSERT returns from this function on failure, so a continuation that arrives before any
  // record is reported rather than reaching back() on an empty vector.
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    ASSERT_FALSE(chips[chip].empty());
    chips[chip].back().writes.insert(chips[chip].back().writes.end(), writes.begin(), writes.end());
  }
  std::array<Frames, 2> chips;
};

// The default of 882 is 44100 / 50, the samples of one 0x63 wait. The period is set after loading,
// so it replaces whatever the state held before. Pass status only when the result code matters; it
// is otherwise discarded.
Sliced slice(const VgmBuilder& builder, double frame_period = 882.0, int* status = nullptr) {
  ConversionState state = loaded_state(builder.build());
  state.frame_period = frame_period;
  FrameCollector collector;
  const int result = slice_frames(state, collector).status();
  if (status != nullptr) *status = result;
  return {collector.chips[0], collector.chips[1]};
}

// samples of 0x70-0x7F waits, which never test a boundary on their own.
VgmBuilder& short_waits(VgmBuilder& vgm, unsigned samples) {
  // Stopping at 16 rather than 0 leaves 1 to 16 samples for the final call, the range these
  // commands can express: 882 becomes 55 waits of 16 and one of 2. samples must therefore be at
  // least 1.
  for (; samples > 16; samples -= 16) vgm.short_wait(16);
  return vgm.short_wait(samples);
}

TEST(SliceFrames, CutsWritesAtAcceptedBoundaries) {
  struct Case {
    const char* what;
    VgmBuilder vgm;
    Frames chip0;
  };
  // The pending samples divided by 882 and rounded give the frame count, and the mean frame must
  // then lie close enough to 882. 1323 gives 1.5, so 2 frames of 661.5, 25 % off and accepted.
  // 1322 rounds to 1 frame, about 50 % off and rejected, but its samples stay pending: 442 more
  // make 1764, two good frames, so both writes land in one record.
  const Case cases[] = {
      {"one record per 0x63", VgmBuilder().write(7, 0x38).write(8, 15).wait_50th().write(8, 14).wait_50th().end(),
       {{0, false, {7, 0x38, 8, 15}}, {1, false, {8, 14}}}},
      {"a wait of two frames moves on by two", VgmBuilder().write(1, 1).wait(1764).write(2, 2).wait_50th(),
       {{0, false, {1, 1}}, {2, false, {2, 2}}}},
      {"a short wait adds to the next test",
       VgmBuilder().write(1, 1).wait(100).write(2, 2).wait(782).write(3, 3).wait_50th(),
       {{0, false, {1, 1, 2, 2}}, {1, false, {3, 3}}}},
      {"65535 samples: 74 frames within the deviation",
       VgmBuilder().write(1, 1).wait(65535).write(2, 2).wait_50th(), {{0, false, {1, 1}}, {74, false, {2, 2}}}},
      {"one and a half frames count as two", VgmBuilder().write(1, 1).wait(1323).write(2, 2).wait_50th(),
       {{0, false, {1, 1}}, {2, false, {2, 2}}}},
      {"two and a half frames count as three: halves round away from zero",
       VgmBuilder().write(1, 1).wait(2205).write(2, 2).wait_50th(), {{0, false, {1, 1}}, {3, false, {2, 2}}}},
      {"0x70-0x7F add to pending without a test",
       VgmBuilder().write(1, 1).short_wait(16).wait(866).write(2, 2).wait_50th(),
       {{0, false, {1, 1}}, {1, false, {2, 2}}}},
      {"rewrites in one frame are all kept, in order",
       VgmBuilder().write(13, 8).write(13, 8).write(13, 10).wait_50th(), {{0, false, {13, 8, 13, 8, 13, 10}}}},
      {"writes after the last boundary are dropped", VgmBuilder().write(1, 1).wait_50th().write(2, 2).end(),
       {{0, false, {1, 1}}}},
      {"a wait of 0 is no boundary", VgmBuilder().write(1, 1).wait(0).write(2, 2).wait_50th(),
       {{0, false, {1, 1, 2, 2}}}},
      {"a wait of 0 tests nothing, even with a frame's samples pending",
       short_waits(VgmBuilder().write(1, 1), 882).wait(0).write(2, 2).wait_50th(), {{0, false, {1, 1, 2, 2}}}},
      {"each sum of waits is tested on its own (882 and 1322 share a remainder)",
       VgmBuilder().write(1, 1).wait(882).write(2, 2).wait(1322).write(3, 3).wait(442),
       {{0, false, {1, 1}}, {1, false, {2, 2, 3, 3}}}},
      {"an empty frame leaves a gap", VgmBuilder().write(1, 1).wait_50th().wait_50th().write(2, 2).wait_50th(),
       {{0, false, {1, 1}}, {2, false, {2, 2}}}},
      {"registers 16 to 127 pass through unchanged",
       VgmBuilder().write(0x10, 1).write(0x7F, 2).write(0xFF, 3).wait_50th(), {{0, false, {0x10, 1, 0x7F, 2}}}},
      {"other chips' commands are skipped",
       VgmBuilder().bytes({0x51, 0, 0}).write(1, 1).bytes({0xD2, 0, 0, 0}).wait_50th(), {{0, false, {1, 1}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(slice(c.vgm).chip0, c.chip0) << c.what;
}

TEST(SliceFrames, SecondChipAndTheOpenFrameZero) {
  const Sliced single = slice(VgmBuilder().write(7, 0x38).wait_50th().write(8, 15).wait_50th().end());
  EXPECT_EQ(single.chip1, (Frames{{0, false, {}}}));  // anchors the stream at the start

  // Bit 7 of the register number selects the second chip and is removed from the record: 0x87
  // arrives as register 7 of chip 1.
  const Sliced dual = slice(VgmBuilder().write(0x87, 0x38).wait_50th().write(0x88, 15).wait_50th());
  EXPECT_EQ(dual.chip1, (Frames{{0, false, {7, 0x38}}, {1, false, {8, 15}}}));
  EXPECT_EQ(dual.chip0, (Frames{{0, false, {}}}));
}

// The flag goes to a single record: the next one closed once the loop point has been met, with
// chip 0 served first. An empty later frame produces no record, so the flag is carried on to the
// next frame that has writes.
TEST(SliceFrames, MarksTheFrameOfTheLoopPoint) {
  struct Case {
    const char* what;
    VgmBuilder vgm;
    Frames chip0, chip1;
  };
  // The last row writes the header's loop offset directly. That field is relative to its own
  // position, 0x1C, hence the subtraction.
  const Case cases[] = {
      {"loop at the first command", VgmBuilder().loop_here().write(1, 1).wait_50th().write(2, 2).wait_50th(),
       {{0, true, {1, 1}}, {1, false, {2, 2}}}, {{0, false, {}}}},
      {"loop after a frame's writes, before its wait",
       VgmBuilder().write(1, 1).wait_50th().write(2, 2).loop_here().bytes({0x51, 0, 0}).wait_50th(),
       {{0, false, {1, 1}}, {1, true, {2, 2}}}, {{0, false, {}}}},
      {"loop at the wait that closes the frame",
       VgmBuilder().write(1, 1).wait_50th().write(2, 2).loop_here().wait_50th(),
       {{0, false, {1, 1}}, {1, true, {2, 2}}}, {{0, false, {}}}},
      {"chip 0 takes the flag before chip 1",
       VgmBuilder().loop_here().write(1, 1).write(0x81, 1).wait_50th(),
       {{0, true, {1, 1}}}, {{0, false, {1, 1}}}},
      {"with no record to close, the flag waits",
       VgmBuilder().write(1, 1).wait_50th().loop_here().wait_50th().write(2, 2).wait_50th(),
       {{0, false, {1, 1}}, {2, true, {2, 2}}}, {{0, false, {}}}},
      {"a loop point inside a wait's operands is never met",
       VgmBuilder().write(1, 1).wait_50th().set_u32(0x1C, 0x80 + 1 - 0x1C), {{0, false, {1, 1}}}, {{0, false, {}}}},
  };
  for (const Case& c : cases) {
    const Sliced sliced = slice(c.vgm);
    EXPECT_EQ(sliced.chip0, c.chip0) << c.what;
    EXPECT_EQ(sliced.chip1, c.chip1) << c.what;
  }
}

TEST(SliceFrames, NoBoundaryWithoutAUsablePeriod) {
  const VgmBuilder vgm = VgmBuilder().write(1, 1).wait_50th().write(2, 2).wait_50th();
  for (double period : {std::nan(""), 0.0, -882.0, std::numeric_limits<double>::infinity()}) {
    const Sliced sliced = slice(vgm, period);
    // Not even the empty record for frame 0 appears, because it too is handed over only at an
    // accepted boundary.
    EXPECT_TRUE(sliced.chip0.empty()) << period;
    EXPECT_TRUE(sliced.chip1.empty()) << period;
  }
}

TEST(SliceFrames, AMeanFrameExactlyThirtyPercentOffIsNoBoundary) {
  // With 10 samples a frame, 13 and 7 samples are exactly 0.3 off: both are
  // rejected, and their sum of two frames is accepted.
  struct Case {
    const char* what;
    // The two waits in samples; each row's pair adds up to 20, two frames of 10.
    std::uint16_t first, second;
    Frames chip0;
  };
  const Case cases[] = {
      {"30 % long, then the rest of two frames", 13, 7, {{0, false, {1, 1, 2, 2}}}},
      {"30 % short, then the rest of two frames", 7, 13, {{0, false, {1, 1, 2, 2}}}},
      {"29 % long is a frame", 12, 8, {{0, false, {1, 1}}, {1, false, {2, 2}}}},
  };
  for (const Case& c : cases) {
    // The third write has no wait after it, so it is dropped in every row and no expectation lists
    // it.
    const VgmBuilder vgm = VgmBuilder().write(1, 1).wait(c.first).write(2, 2).wait(c.second).write(3, 3);
    EXPECT_EQ(slice(vgm, 10.0).chip0, c.chip0) << c.what;
  }
}

TEST(SliceFrames, TinyPeriodsStayWithin32Bits) {
  // A period so short that a wait spans more frames than 32 bits count: the
  // count is held at the largest value, and the deviation test rejects it.
  EXPECT_TRUE(slice(VgmBuilder().write(1, 1).wait(65535).write(2, 2).wait(65535), 1e-300).chip0.empty());

  // With one sample per frame each 65535 wait moves the counter on by 65535.
  // The counter may reach 2^31 - 1 exactly; the walk ends at the boundary
  // that would carry it past.
  VgmBuilder builder;
  builder.write(1, 1);
  for (int i = 0; i < 32768; ++i) builder.wait(65535);
  builder.write(2, 2).wait(65535).write(3, 3).wait(65535);
  // 32768 * 65535 is 2147450880, which still fits in 32 bits, but another 65535 would not. The
  // record open at that point is still delivered; only 3,3 behind it is lost.
  EXPECT_EQ(slice(builder, 1.0).chip0, (Frames{{0, false, {1, 1}}, {32768 * 65535, false, {2, 2}}}));

  VgmBuilder to_the_last;
  to_the_last.write(1, 1);
  for (int i = 0; i < 32768; ++i) to_the_last.wait(65535);
  // 32767 more frames bring the counter to exactly 2147483647, so 2,2 gets the largest number and
  // even a single further frame ends the walk.
  to_the_last.wait(32767).write(2, 2).wait(1).write(3, 3).wait(1);
  EXPECT_EQ(slice(to_the_last, 1.0).chip0,
            (Frames{{0, false, {1, 1}}, {std::numeric_limits<std::int32_t>::max(), false, {2, 2}}}));
}

TEST(SliceFrames, KeepsFramesBeforeAnUnknownOpcode) {
  int status = 0;
  const Sliced sliced = slice(VgmBuilder().write(1, 1).wait_50th().write(2, 2).bytes({0x67}), 882.0, &status);
  EXPECT_EQ(status, 1);
  // Write 2,2 was in a frame still open when the walk stopped, so it is missing although it was
  // read before the opcode.
  EXPECT_EQ(sliced.chip0, (Frames{{0, false, {1, 1}}}));
}

TEST(SliceFrames, FramesLongerThanTheBufferArriveWhole) {
  // Over a megabyte of writes in one frame for each chip: the part that does
  // not fit is read again from the input when the frame closes. The loop point
  // lies inside the long frame, and a long frame after the last boundary is dropped.
  constexpr int kWrites = 600000;
  VgmBuilder vgm;
  // Chip 0 has nothing in frame 1, so its records jump from 0 to 2, and it alone carries the loop
  // flag.
  Frames chip0{{0, true, {}}, {2, false, {9, 9}}};
  Frames chip1{{0, false, {}}, {1, false, {}}};
  for (int i = 0; i < kWrites; ++i) {
    const auto reg = static_cast<std::uint8_t>(i % 16);
    const auto value = static_cast<std::uint8_t>(i / 16);
    // Chip 1 gets the complement of chip 0's value, so bytes credited to the wrong chip show up as
    // a difference.
    vgm.write(reg, value).write(static_cast<std::uint8_t>(0x80 | reg), static_cast<std::uint8_t>(~value));
    chip0[0].writes.insert(chip0[0].writes.end(), {reg, value});
    chip1[0].writes.insert(chip1[0].writes.end(), {reg, static_cast<std::uint8_t>(~value)});
    // The loop point sits on a command for another chip, and more such commands are scattered
    // through the frame, so reading it again has to skip them as the first pass did.
    if (i == kWrites / 2) vgm.loop_here().bytes({0x50, 0});
    if (i % 1000 == 0) vgm.bytes({0x51, 0, 0});
  }
  // The wait of 0 must not close the long frame; the 882 samples after it do.
  vgm.wait(0).wait_50th();
  for (int i = 0; i < kWrites; ++i) {
    vgm.write(static_cast<std::uint8_t>(0x80 | (i % 16)), 7);
    chip1[1].writes.insert(chip1[1].writes.end(), {static_cast<std::uint8_t>(i % 16), 7});
  }
  vgm.wait_50th().write(9, 9).wait_50th();
  for (int i = 0; i < kWrites; ++i) vgm.write(1, 1);
  const Sliced sliced = slice(vgm.end());
  // Compared field by field, the writes by their first difference: a failure would print megabytes.
  const auto expect_same = [](const Frames& actual, const Frames& expected, int chip) {
    // ASSERT leaves only the lambda, which keeps the indexing below in range and still lets the
    // other chip be compared.
    ASSERT_EQ(actual.size(), expected.size()) << "chip " << chip;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(actual[i].frame, expected[i].frame) << "chip " << chip << ", record " << i;
      EXPECT_EQ(actual[i].loop, expected[i].loop) << "chip " << chip << ", record " << i;
      EXPECT_TRUE(same_bytes(actual[i].writes, expected[i].writes)) << "chip " << chip << ", record " << i;
    }
  };
  expect_same(sliced.chip0, chip0, 0);
  expect_same(sliced.chip1, chip1, 1);
}

}  // namespace
