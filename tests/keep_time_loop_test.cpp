// Looping logs kept in time: each pass of the PSG's loop lasts as long as
// the log's, to half a frame, wherever the grid's phase, the loop point and
// the end fall; the writes near the seam land as close as the grid allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.h"
#include "slicer/slicer.h"
#include "slicer/timing_figures.h"
#include "vgm_builder.h"

namespace {

// A log of one write a tick (register 8, the tick's number), its first
// tick first_tick samples in and the next ones a period apart, rounded to
// whole samples. Times are given in ticks: t is the time of tick t, and
// 4.45 lies 0.45 periods after tick 4 (0: the start of the log). The
// figures are in frames: the PSG's loop less the log's, and the lowest and
// highest landing of a write.
struct LoopLog {
  const char* what;
  double period;
  std::uint32_t first_tick;
  double loop_at;
  double end_at;
  bool writes_at_end;
  double loop_error, earliest, latest;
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
  for (int tick = 0;; ++tick) {
    const std::int64_t at = time_of(log, tick);
    if (!looped && loop <= at) {
      wait_for(vgm, loop - now);
      now = loop;
      vgm.loop_here();
      looped = true;
    }
    if (at >= end) break;
    wait_for(vgm, at - now);
    now = at;
    vgm.write(8, static_cast<std::uint8_t>(tick));
  }
  wait_for(vgm, end - now);
  if (log.writes_at_end) vgm.write(9, 0xEE).write(10, 0xEE);
  return vgm.end().build();
}

// Chip 0's frames: the loop frame and the last one.
class LoopFrames final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (chip != 0) return;
    if (record.loop) loop = record.frame;
    last = record.frame;
  }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> /*writes*/) override {}
  std::int32_t loop = -1;
  std::int32_t last = -1;
};

struct LoopFigures {
  double loop_error, earliest, latest;
};

LoopFigures measure(const LoopLog& log) {
  ConversionState state = loaded_state(build(log));
  state.frame_period = log.period;
  state.options.keep_time = true;
  LoopFrames frames;
  slice_frames_keeping_time(state, frames);
  const TimingFigures figures = measure_timing(state);
  const double log_loop = static_cast<double>(time_of(log, log.end_at) - time_of(log, log.loop_at));
  return {(frames.last - frames.loop + 1) - log_loop / log.period, figures.chips[0].earliest / log.period,
          figures.chips[0].latest / log.period};
}

constexpr double kFractional = 44100.0 / 48.828;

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

TEST(KeepTimeLoop, EachPassLastsAsLongAsTheLogsLoop) {
  for (const LoopLog& log : kLoopLogs) {
    SCOPED_TRACE(log.what);
    const LoopFigures figures = measure(log);
    EXPECT_NEAR(figures.loop_error, log.loop_error, 0.0005);
    EXPECT_NEAR(figures.earliest, log.earliest, 0.0005);
    EXPECT_NEAR(figures.latest, log.latest, 0.0005);
    if (log.end_at - log.loop_at >= 0.5) {
      EXPECT_LE(std::abs(figures.loop_error), 0.5);
    }
  }
}

}  // namespace
