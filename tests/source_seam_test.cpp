// A source kind of the tests' own, plugged in through the seam: its
// translator in this file and its row in the table the conversion looks in,
// converted by the real pipeline into PSG bytes.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>

#include "fixtures.h"
#include "in_memory_run.h"
#include "slicer/timing_figures.h"
#include "vgm/header.h"
#include "vgm/source_kinds.h"
#include "vgm_builder.h"

namespace {

// A chip that exists only here. "5A rr vv" writes its register rr, whose
// 0x00-0x0F are the AY-3-8910's; a write to 0x10 switches it between its two
// clocks, from which an AY-3-8910 needs half (the start's) or a quarter of
// the chip's clock. It borrows the YM3812's write command and clock field.
constexpr std::uint8_t kWrite = 0x5A;
constexpr std::uint32_t kClockField = 0x50;
constexpr std::uint8_t kClockSwitch = 0x10;

class TestChipTranslator final : public vgm::SourceTranslator {
 public:
  TestChipTranslator(const ConversionState& state, vgm::SourceHandler& handler)
      : bytes_(state.file_bytes), handler_(handler) {}

  void resume(std::size_t /*chip*/, std::uint8_t clock) override { clock_ = clock; }
  vgm::WalkStop walk(vgm::CommandSet set, std::uint64_t from, std::uint64_t to) override {
    return vgm::walk_commands(set, bytes_, from, to, *this);
  }

  // The walk's handler: the chip's writes are other chips' commands to the table.
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) {
    return handler_.wait(pos, opcode, samples);
  }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) { return handler_.short_wait(pos, samples); }
  bool other_chip(std::uint64_t pos, const std::uint8_t* command) {
    if (command[0] != kWrite || !handler_.takes_writes()) return true;
    const std::uint8_t reg = command[1];
    if (reg == kClockSwitch) {
      clock_ = clock_ == 0 ? 1 : 0;
      handler_.clock_change(pos, 0, clock_, registers_);
      return true;
    }
    if (reg > 0x0F) return true;
    registers_.write(0, reg, command[2]);
    return handler_.ay_write(pos, reg, command[2]);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  vgm::SourceHandler& handler_;
  std::uint8_t clock_ = 0;
  vgm::WrittenRegisters registers_;
};

bool find_test_chip(ConversionState& state) {
  const std::uint32_t clock = vgm::read_u32le(state.header, kClockField) & vgm::kClockMask;
  if (clock == 0) return false;
  state.source.clocks = {clock / 2.0, clock / 4.0, 0.0, 0.0};
  state.source.start_clock = {0, 0};
  state.dual = false;
  return true;
}

std::unique_ptr<vgm::SourceTranslator> test_chip_translator(const ConversionState& state,
                                                            vgm::SourceHandler& handler) {
  return std::make_unique<TestChipTranslator>(state, handler);
}

const SourceKind kTestChip{"test chip", find_test_chip, true, Translation::any, test_chip_translator};

// The row: looked for before the kinds built in.
constexpr std::array<const SourceKind*, 3> kKinds{&kTestChip, &vgm::kSsgKind, &vgm::kAyKind};

VgmBuilder test_chip() { return VgmBuilder().set_u32(kClockField, 2000000); }

VgmBuilder& put(VgmBuilder& vgm, std::uint8_t reg, std::uint8_t value) { return vgm.bytes({kWrite, reg, value}); }

// Tone A at 0x10 and a volume, then 0x20; the clock switched to a quarter
// of the chip's; an AY-3-8910 write among them is another chip's.
VgmBuilder three_frames() {
  VgmBuilder vgm = test_chip();
  put(put(put(vgm.write(8, 15), 0, 0x10), 1, 0), 8, 15).wait_50th();
  put(vgm, 0, 0x20).wait_50th();
  put(put(vgm, kClockSwitch, 0), 9, 12).wait_50th();
  return vgm.end();
}

struct SeamCase {
  const char* what;
  ConversionOptions options;
  Bytes stream;
};

TEST(SourceSeam, ATestChipConvertsThroughThePipeline) {
  const SeamCase cases[] = {
      {"periods kept at the start's clock; after the switch, rescaled to it",
       {.source_kinds = kKinds},
       {0, 0x10, 1, 0, 8, 15, 0xFF, 0, 0x20, 0xFF, 0, 0x40, 1, 0, 9, 12}},
      {"keeping time, the same frames", {.mode = SlicingMode::keep_time, .source_kinds = kKinds},
       {0, 0x10, 1, 0, 8, 15, 0xFF, 0, 0x20, 0xFF, 0, 0x40, 1, 0, 9, 12}},
      {"retuned from the chip's clocks to --clock", {.target_clock = 2000000, .source_kinds = kKinds},
       {0, 0x20, 1, 0, 8, 15, 0xFF, 0, 0x40, 0xFF, 0, 0x80, 1, 0, 9, 12}},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, three_frames().build(), c.options);
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(state.source.kind, &kTestChip);
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(c.stream));
    const TimingFigures figures = measure_timing(state);
    EXPECT_EQ(figures.chips[0].writes, 6U);  // the switch counted as a write
    EXPECT_EQ(figures.chips[0].kept, 6U);
  }
}

// A frame longer than the slicer's buffer: the writes past it are read
// again through the translator, which resumes at the clock the chip had.
// The buffer holds 2048 writes: the second switch comes past its end, or
// just before it, where the writes after the switch must still come after it.
TEST(SourceSeam, TheSecondLookResumesAtTheChipsClock) {
  for (const int volumes : {3000, 2043, 2042}) {
    SCOPED_TRACE(volumes);
    VgmBuilder vgm = test_chip();
    put(put(put(vgm, 0, 0x10), 1, 0), kClockSwitch, 0);
    Bytes stream{0, 0x10, 1, 0, 0, 0x20, 1, 0};  // the switch to a quarter: tone A written again, doubled
    for (int i = 0; i < volumes; ++i) {
      const auto value = static_cast<std::uint8_t>(i & 0x0F);
      put(vgm, 8, value);
      stream.insert(stream.end(), {8, value});
    }
    put(put(put(vgm, kClockSwitch, 0), 2, 0x10), 3, 0).wait_50th().end();
    stream.insert(stream.end(), {0, 0x10, 1, 0, 2, 0x10, 3, 0});  // back at half: both kept
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, vgm.build(), {.source_kinds = kKinds});
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(stream));
  }
}

// Keeping time, a clock change is placed as the write it stands for. Frame
// 1 ends at sample 1323; a write at 1300 and a wait across that edge shorter
// than a burst (110 samples) leave frame 1 open for what follows at 1330.
TEST(SourceSeam, KeepingTimeAClockChangeJoinsABurstAsAWrite) {
  struct Case {
    const char* what;
    std::uint16_t wait_before, wait_after;  // samples around the switch, from 1330
    Bytes stream;
  };
  const Case cases[] = {
      {"the switch continues the burst; a write 120 samples later does not", 0, 120,
       {0, 0x10, 1, 0, 0xFF, 8, 15, 9, 1, 0, 0x20, 1, 0, 0xFF, 10, 2}},
      {"a write 90 samples after the switch continues the burst from the switch", 0, 90,
       {0, 0x10, 1, 0, 0xFF, 8, 15, 9, 1, 0, 0x20, 1, 0, 10, 2, 0xFF}},
      {"a switch 120 samples after the last write opens the current frame", 90, 0,
       {0, 0x10, 1, 0, 0xFF, 8, 15, 9, 1, 0xFF, 0, 0x20, 1, 0, 10, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VgmBuilder vgm = test_chip();
    put(put(vgm, 0, 0x10), 1, 0).wait_50th();
    put(vgm, 8, 15).wait(418);
    put(vgm, 9, 1).wait(30);
    if (c.wait_before != 0) vgm.wait(c.wait_before);
    put(vgm, kClockSwitch, 0);
    if (c.wait_after != 0) vgm.wait(c.wait_after);
    put(vgm, 10, 2).wait_50th().end();
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, vgm.build(),
                                            {.mode = SlicingMode::keep_time, .frame_rate = 50, .source_kinds = kKinds});
    ASSERT_EQ(run.files.size(), 1U);
    EXPECT_EQ(run.files[0].bytes, psg_file(c.stream));
  }
}

// Without the row, the same log is the AY-3-8910's.
TEST(SourceSeam, TheKindsBuiltInLeaveTheTestChipOut) {
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, three_frames().build(), {});
  EXPECT_EQ(state.source.kind, &vgm::kAyKind);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file({8, 15}));
}

}  // namespace
