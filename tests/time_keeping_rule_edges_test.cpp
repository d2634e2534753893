// The slicing that keeps the log's time at its edges: a frame's edge between
// two samples, the first tick, bursts of writes across an edge, the seam of
// a loop; and --timing's count of the log's writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "slicer/frame_consumer.h"
#include "slicer/timing_figures.h"
#include "vgm_builder.h"

namespace {

constexpr double kFractional = 44100.0 / 48.828;  // 903.17 samples
constexpr std::uint8_t FF = 0xFF;

// A conversion with --keep-time and options, its files and figures.
struct Kept {
  std::vector<Bytes> files;
  TimingFigures figures;
};

Kept keep_time(const Bytes& file, ConversionOptions options = {.frame_rate = 50.0}) {
  ConversionState state;
  build_output_names(state, "song.vgm");
  state.file_bytes.assign(file.begin(), file.end());
  state.options = options;
  state.options.mode = SlicingMode::keep_time;
  ByteArrayOutputs outputs;
  testing::internal::CaptureStdout();
  convert_loaded(state, outputs);
  testing::internal::GetCapturedStdout();
  Kept kept{{}, measure_timing(state)};
  for (ByteArrayOutputs::File& output : outputs.take()) kept.files.push_back(std::move(output.bytes));
  return kept;
}

// The frame that holds chip 0's write of value to register 8.
class FrameOfAWrite final : public FrameConsumer {
 public:
  explicit FrameOfAWrite(std::uint8_t value) : value_(value) {}
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (chip != 0) return;
    last_ = record.frame;
    take_more_writes(chip, record.writes);
  }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> writes) override {
    for (std::size_t i = 0; i + 1 < writes.size(); i += 2) {
      if (writes[i] == 8 && writes[i + 1] == value_) frame = last_;
    }
  }
  std::int32_t frame = -1;

 private:
  std::uint8_t value_;
  std::int32_t last_ = -1;
};

// At 903.17 samples a frame, a first tick at 903 puts the grid's origin at
// -0.17 and its edges between whole samples: 1354.585 after frame 1, 4064.096
// after frame 4. A write at the last whole sample before an edge stays in
// the frame, the next sample starts the next one. The write before lies in
// the same frame and more than a burst back, so that the wait to the write
// crosses that edge alone.
TEST(TimeKeepingRuleEdges, AWriteAtTheWholeSampleBeforeAFractionalEdge) {
  const struct {
    std::uint16_t before, time;
    std::int32_t frame;
  } cases[] = {{903, 1354, 1}, {903, 1355, 2}, {3500, 4064, 4}, {3500, 4065, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    VgmBuilder vgm;
    vgm.write(8, 0).wait(903);
    if (c.before > 903) vgm.wait(static_cast<std::uint16_t>(c.before - 903));
    vgm.write(8, 1).wait(static_cast<std::uint16_t>(c.time - c.before)).write(8, 2);
    const ConversionState state = timed_state(vgm.wait(903).end().build(), kFractional, {.mode = SlicingMode::keep_time});
    FrameOfAWrite frame_of_the_write(2);
    slice_frames(state, frame_of_the_write);
    EXPECT_EQ(frame_of_the_write.frame, c.frame);
  }
}

TEST(TimeKeepingRuleEdges, AFirstWaitOfExactlyTheTickThresholdIsTheFirstTick) {
  // 110 samples (44100 / 400) close an interval on their own: the first
  // tick at 110 puts the edges at 551, 1433, 2315. Had the wait joined the
  // next, the first tick at 510 would put them at 69, 951, 1833, and the
  // first two writes in frame 1.
  VgmBuilder vgm;
  vgm.wait(110).write(8, 1).wait(400).write(8, 2).wait(882).write(8, 3).wait(882).end();
  EXPECT_EQ(keep_time(vgm.build()).files[0], psg_file({8, 1, 8, 2, FF, 8, 3}));
}

// A tone's two period bytes a few samples apart across a frame's edge stay
// in the first one's frame while that keeps them less than a frame early.
// --timing measures each write in the frame it went to.
TEST(TimeKeepingRuleEdges, BurstsAcrossAnEdge) {
  const struct {
    const char* what;
    VgmBuilder vgm;
    Bytes stream;
    double earliest, latest;  // samples
  } cases[] = {
      {"first tick at 882, the edge at 1323: the bytes at 1322 and 1326, and a write with no wait after them, in "
       "frame 1 (landing 882 - 1326); a write 200 samples later in frame 2 (1764 - 1526)",
       VgmBuilder().write(8, 1).wait(882).write(8, 2).wait(440).write(0, 0x10).short_wait(4).write(1, 0x02)
           .write(7, 0x38).wait(200).write(8, 3).wait(238).write(8, 4).wait(882).end(),
       {8, 1, FF, 8, 2, 0, 0x10, 1, 0x02, 7, 0x38, FF, 8, 3, 8, 4}, -444, 238},
      {"first tick at 441: frame n holds the times from n * 882 to (n + 1) * 882. The byte at 1763 in frame 1 "
       "lands 881 samples early; the one at 1767 would land 885 early there, so it starts frame 2",
       VgmBuilder().write(8, 1).wait(441).write(8, 2).wait(1322).write(0, 0x10).short_wait(4).write(1, 0x02)
           .wait(882).end(),
       {8, 1, 8, 2, FF, 0, 0x10, FF, 1, 0x02}, -881, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Kept kept = keep_time(c.vgm.build());
    EXPECT_EQ(kept.files[0], psg_file(c.stream));
    EXPECT_EQ(kept.figures.chips[0].earliest, c.earliest);
    EXPECT_EQ(kept.figures.chips[0].latest, c.latest);
    EXPECT_EQ(kept.figures.chips[0].missing(), 0U);
  }
}

// The periods restated for the retuning at a prescaler change are not the
// log's: --timing counts the three SSG writes and the prescaler write, in
// either mode.
TEST(TimeKeepingRuleEdges, TimingCountsTheLogsWritesOnly) {
  const Bytes file = VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 0, 0x00).opn_write(0x55, 1, 1).wait_50th()
                         .opn_write(0x55, 0x2F, 0).opn_write(0x55, 8, 0x10).wait_50th().end().build();
  for (const ModeTraits& mode : kModes) {
    SCOPED_TRACE(mode.label);
    ConversionState state = loaded_state(file);
    build_output_names(state, "song.vgm");
    state.options = {.mode = mode.mode, .ssg = true};
    ByteArrayOutputs outputs;
    testing::internal::CaptureStdout();
    convert_loaded(state, outputs);
    testing::internal::GetCapturedStdout();
    const TimingFigures figures = measure_timing(state);
    EXPECT_EQ(figures.chips[0].writes, 4U);
    EXPECT_EQ(figures.chips[0].kept, 4U);
  }
}

// A log of one write a tick (register 8, the tick's number), its first
// tick first_tick samples in and the next ones a period apart, rounded to
// whole samples. Times are given in ticks: t is the time of tick t, and
// 4.45 lies 0.45 periods after tick 4 (0: the start of the log). With
// echoes, each tick has a second write (register 9) 0.6 periods after it,
// just past the next edge when the ticks lie mid-frame. The figures are in
// frames: the PSG's loop less the log's, and the lowest and highest landing
// of a write.
struct LoopLog {
  const char* what;
  double period;
  std::uint32_t first_tick;
  double loop_at;
  double end_at;
  bool writes_at_end;
  double loop_error, earliest, latest;
  bool echoes = false;
};
std::int64_t time_of(const LoopLog& log, double ticks) {
  if (ticks == 0.0) return 0;
  return std::llround(log.first_tick + (ticks - 1.0) * log.period);
}

void wait_for(VgmBuilder& vgm, std::int64_t samples) {
  for (; samples > 0; samples -= 65535) vgm.wait(static_cast<std::uint16_t>(std::min<std::int64_t>(samples, 65535)));
}

Bytes build(const LoopLog& log) {
  VgmBuilder vgm;
  const std::int64_t loop = time_of(log, log.loop_at);
  const std::int64_t end = time_of(log, log.end_at);
  std::int64_t now = 0;
  bool looped = false;
  // Writes value to reg at ticks (a time in ticks), after the loop point when that comes first.
  const auto write_at = [&](double ticks, std::uint8_t reg, std::uint8_t value) {
    const std::int64_t at = time_of(log, ticks);
    if (!looped && loop <= at) {
      wait_for(vgm, loop - now);
      now = loop;
      vgm.loop_here();
      looped = true;
    }
    if (at >= end) return false;
    wait_for(vgm, at - now);
    now = at;
    vgm.write(reg, value);
    return true;
  };
  for (int tick = 0; write_at(tick, 8, static_cast<std::uint8_t>(tick)); ++tick) {
    if (log.echoes && tick > 0 && !write_at(tick + 0.6, 9, static_cast<std::uint8_t>(tick))) break;
  }
  wait_for(vgm, end - now);
  if (log.writes_at_end) vgm.write(9, 0xEE).write(10, 0xEE);
  return vgm.end().build();
}

// Chip 0's frames: the loop frame and the last one, each frame once.
class LoopFrames final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (chip != 0) return;
    EXPECT_GT(record.frame, last);
    if (record.loop) loop = record.frame;
    last = record.frame;
  }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> /*writes*/) override {}
  std::int32_t loop = -1;
  std::int32_t last = -1;
};

struct LoopFigures {
  double loop_error, earliest, latest;
  std::uint64_t missing;
};

LoopFigures measure(const LoopLog& log) {
  const ConversionState state = timed_state(build(log), log.period, {.mode = SlicingMode::keep_time});
  LoopFrames frames;
  slice_frames(state, frames);
  const TimingFigures figures = measure_timing(state);
  const double log_loop = static_cast<double>(time_of(log, log.end_at) - time_of(log, log.loop_at));
  return {(frames.last - frames.loop + 1) - log_loop / log.period, figures.chips[0].earliest / log.period,
          figures.chips[0].latest / log.period, figures.chips[0].missing()};
}

// Where the loop point and the end fall on opposite sides of the grid's
// phase (half-way between ticks), the loop's length is kept and the writes
// of the frames past the last go into it: the end's writes then land up to
// 2.5 frames early. A loop too short for a frame still gets one.
const LoopLog kLoopLogs[] = {
    {"loop from the start, end on a tick", 882, 882, 0, 40, false, 0.0, 0.0, 0.0},
    {"the same, writes at the end", 882, 882, 0, 40, true, 0.0, -1.0, 0.0},
    {"ticks half a frame off the grid", 882, 441, 0, 40, true, 0.5, -0.5, 0.0},
    {"loop on a tick", 882, 500, 7, 40, true, 0.0, -0.567, 0.433},
    {"ticks a tenth of a period off: the loop's late, the end's early", 882, 500, 7.1, 39.9, true, 0.2, -0.467, 0.433},
    {"loop before the phase, end after it", 882, 500, 7.45, 40.55, true, -0.1, -1.117, 0.433},
    {"the same with echoes, left before they may be handed over", 882, 500, 7.45, 40.55, true, -0.1, -1.117, 0.833,
     true},
    {"loop after the phase, end before it", 882, 500, 7.55, 40.45, true, 0.1, -0.017, 0.433},
    {"loop before the phase, end after it, late grid", 882, 441, 7.45, 40.55, true, -0.1, -2.050, 0.0},
    {"a loop shorter than half a frame", 882, 500, 40.2, 40.5, true, 0.7, -0.067, 0.433},
    {"fractional: loop from the start", kFractional, 903, 0, 40, true, 0.0, -1.0, 0.001},
    {"fractional: loop on a tick", kFractional, 700, 7, 41, true, 0.0, -0.775, 0.225},
    {"fractional: loop before the phase, end after it", kFractional, 700, 7.45, 40.55, true, -0.1, -1.325, 0.225},
    {"fractional: loop after the phase, end before it", kFractional, 700, 7.55, 40.45, true, 0.1, -0.225, 0.225},
    {"fractional: late grid, loop before the phase, end after it", kFractional, 452, 7.49, 40.51, true, -0.019,
     -1.010, 0.500},
    {"fractional: long loop", kFractional, 903, 3, 3000.3, false, -0.301, -1.0, 0.001},
};

TEST(TimeKeepingRuleEdges, EachPassOfALoopLastsAsLongAsTheLogs) {
  for (const LoopLog& log : kLoopLogs) {
    SCOPED_TRACE(log.what);
    const LoopFigures figures = measure(log);
    EXPECT_NEAR(figures.loop_error, log.loop_error, 0.0005);
    EXPECT_NEAR(figures.earliest, log.earliest, 0.0005);
    EXPECT_NEAR(figures.latest, log.latest, 0.0005);
    EXPECT_EQ(figures.missing, 0U);
    if (log.end_at - log.loop_at >= 0.5) {
      EXPECT_LE(std::abs(figures.loop_error), 0.5);
    }
  }
}

// A frame held back at the seam whose writes outgrow the slicer's buffer:
// read again from the log, all of them go into the last frame, before the
// writes at the end, and none from later.
TEST(TimeKeepingRuleEdges, ALongFrameHeldBackAtTheSeamArrivesWhole) {
  // As "loop before the phase, end after it": tick 40 lies past the PSG's
  // last frame, 39, which takes it.
  constexpr int kWrites = 3000;
  const LoopLog log{"", 882, 500, 7.45, 40.55, true, 0, 0, 0};
  VgmBuilder vgm;
  std::int64_t now = 0;
  const auto wait_until = [&](std::int64_t time) {
    wait_for(vgm, time - now);
    now = time;
  };
  for (int tick = 0; tick <= 40; ++tick) {
    if (tick == 8) wait_until(time_of(log, log.loop_at));
    if (tick == 8) vgm.loop_here();
    wait_until(time_of(log, tick));
    vgm.write(8, static_cast<std::uint8_t>(tick));
  }
  Bytes last_frame{8, 39, 8, 40};
  for (int i = 0; i < kWrites; ++i) {
    vgm.write(11, static_cast<std::uint8_t>(i));
    last_frame.insert(last_frame.end(), {11, static_cast<std::uint8_t>(i)});
  }
  wait_until(time_of(log, log.end_at));
  vgm.write(9, 0xEE).write(10, 0xEE);
  last_frame.insert(last_frame.end(), {9, 0xEE, 10, 0xEE});
  const Bytes file = keep_time(vgm.end().build()).files[0];
  ASSERT_GT(file.size(), last_frame.size() + 1);
  EXPECT_EQ(file[file.size() - last_frame.size() - 1], FF);
  EXPECT_TRUE(std::equal(last_frame.begin(), last_frame.end(), file.end() - std::ssize(last_frame)));
}

}  // namespace
