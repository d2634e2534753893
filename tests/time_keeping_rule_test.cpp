// Both slicing modes against the log's own time: the PSG bytes, and the
// timing figures worked out by hand, on small logs that each show one way
// the wait-by-wait cut loses the music's time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "slicer/frame_consumer.h"
#include "slicer/timing_figures.h"
#include "vgm_builder.h"

namespace {

constexpr double kPeriod = 882.0;

struct Converted {
  std::string report;
  std::vector<Bytes> files;
  TimingFigures figures;
};

// At 50 Hz, whatever the estimate, unless rate says otherwise (0: the estimate).
Converted convert(const Bytes& file, SlicingMode mode, double rate = 50.0) {
  ConversionState state;
  build_output_names(state, "song.vgm");
  state.file_bytes.assign(file.begin(), file.end());
  state.options.mode = mode;
  state.options.frame_rate = rate;
  ByteArrayOutputs outputs;
  testing::internal::CaptureStdout();
  convert_loaded(state, outputs);
  Converted converted{testing::internal::GetCapturedStdout(), {}, measure_timing(state)};
  for (ByteArrayOutputs::File& output : outputs.take()) converted.files.push_back(std::move(output.bytes));
  return converted;
}

// Hand-worked figures of one chip, in samples.
struct Figures {
  double earliest, latest;
  std::uint64_t missing;
  double length;  // the PSG's length less the log's
};

void expect_figures(const TimingFigures& actual, std::size_t chip, const Figures& expected) {
  EXPECT_EQ(actual.chips[chip].earliest, expected.earliest) << "chip " << chip;
  EXPECT_EQ(actual.chips[chip].latest, expected.latest) << "chip " << chip;
  EXPECT_EQ(actual.chips[chip].missing(), expected.missing) << "chip " << chip;
  EXPECT_EQ(actual.length_difference(chip), expected.length) << "chip " << chip;
}

// Each write of the logs below is a write of its own number to register 8.
VgmBuilder& w(VgmBuilder& vgm, std::uint8_t n) { return vgm.write(8, n); }
constexpr std::uint8_t FF = 0xFF;

struct Case {
  const char* what;
  VgmBuilder vgm;
  std::vector<Bytes> wait_by_wait;  // the files as the wait-by-wait cut has always written them
  std::vector<Figures> default_figures;
  std::vector<Bytes> kept;  // with --keep-time
  std::vector<Figures> kept_figures;
};

std::vector<Case> fault_logs() {
  std::vector<Case> cases;
  {
    // 1.2 frames a tick: each wait counts as one frame, and the 0.2 left
    // over adds up: -176 samples a tick. The kept time has its first tick
    // at 1058, so the grid's origin is 176 and ticks fall 176 apart from it.
    VgmBuilder vgm;
    for (std::uint8_t n = 0; n < 5; ++n) w(vgm, n).wait(1058);
    cases.push_back({"ticks 1.2 frames apart: the rounding drifts", vgm.end(),
                     {psg_file({8, 0, FF, 8, 1, FF, 8, 2, FF, 8, 3, FF, 8, 4})},
                     {{-704, 0, 0, 4410.0 - 5290}},
                     {psg_file({8, 0, FF, 8, 1, FF, 8, 2, FF, 8, 3, FF, FF, 8, 4})},
                     {{-528, 178, 0, 5292.0 - 5290}}});
  }
  {
    // 1.5 frames a tick: every wait rounds up to two frames, half a frame late more each time.
    VgmBuilder vgm;
    for (std::uint8_t n = 0; n < 4; ++n) w(vgm, n).wait(1323);
    cases.push_back({"half-frame waits", vgm.end(),
                     {psg_file({8, 0, FF, FF, 8, 1, FF, FF, 8, 2, FF, FF, 8, 3})},
                     {{0, 1323, 0, 882}},
                     {psg_file({8, 0, FF, 8, 1, FF, FF, 8, 2, FF, 8, 3, FF})},
                     {{-441, 0, 0, 0}}});
  }
  {
    // 600 and then 1200 samples fail the deviation test: three ticks
    // collapse into frame 1, the last of them 1200 samples early.
    VgmBuilder vgm;
    w(vgm, 0).wait(882);
    w(vgm, 1).wait(600);
    w(vgm, 2).wait(600);
    w(vgm, 3).wait(600);
    w(vgm, 4).wait(882).end();
    cases.push_back({"waits that fail the deviation test between writes", vgm,
                     {psg_file({8, 0, FF, 8, 1, 8, 2, 8, 3, FF, FF, 8, 4})},
                     {{-1200, 0, 0, -36}},
                     {psg_file({8, 0, FF, 8, 1, FF, 8, 2, 8, 3, FF, 8, 4})},
                     {{-318, 282, 0, -36}}});
  }
  {
    VgmBuilder vgm;
    w(vgm, 0).wait_50th();
    w(vgm, 1).wait_50th().wait_50th().wait_50th().wait_50th().end();
    cases.push_back({"long trailing waits", vgm,
                     {psg_file({8, 0, FF, 8, 1})},
                     {{0, 0, 0, -3 * kPeriod}},
                     {psg_file({8, 0, FF, 8, 1, FF, FF, FF})},
                     {{0, 0, 0, 0}}});
  }
  {
    VgmBuilder vgm;
    w(vgm, 0).wait_50th();
    w(vgm, 1).wait_50th();
    w(vgm, 2).end();
    cases.push_back({"writes after the last wait", vgm,
                     {psg_file({8, 0, FF, 8, 1})},
                     {{0, 0, 1, 0}},
                     {psg_file({8, 0, FF, 8, 1, FF, 8, 2})},
                     {{0, 0, 0, kPeriod}}});
  }
  {
    // The wait-by-wait cut finds no record to mark after the loop point,
    // so its files have no loop at all.
    VgmBuilder vgm;
    w(vgm, 0).wait_50th();
    w(vgm, 1).wait_50th().wait_50th().loop_here().wait_50th().wait_50th().end();
    cases.push_back({"a loop point inside the trailing waits", vgm,
                     {psg_file({8, 0, FF, 8, 1})},
                     {{0, 0, 0, -3 * kPeriod}},
                     {psg_file({8, 0, FF, 8, 1, FF, FF, 0x0E, 0x00, FF})},
                     {{0, 0, 0, 0}}});
  }
  {
    // Chip 2's last write follows the last wait. Kept in time, both chips'
    // files run to the frame of that write.
    VgmBuilder vgm;
    vgm.dual();
    w(vgm, 0).write(0x88, 10).wait_50th();
    vgm.write(0x88, 11).wait_50th();
    w(vgm, 2).wait_50th();
    vgm.write(0x88, 13).end();
    cases.push_back({"two chips", vgm,
                     {psg_file({8, 0, FF, FF, 8, 2}), psg_file({8, 10, FF, 8, 11})},
                     {{0, 0, 0, 0}, {0, 0, 1, -kPeriod}},
                     {psg_file({8, 0, FF, FF, 8, 2, FF}), psg_file({8, 10, FF, 8, 11, FF, FF, 8, 13})},
                     {{0, 0, 0, kPeriod}, {0, 0, 0, kPeriod}}});
  }
  return cases;
}

TEST(TimeKeepingRule, FaultLogsInBothModes) {
  for (const Case& c : fault_logs()) {
    SCOPED_TRACE(c.what);
    const Bytes file = c.vgm.build();
    const Converted wait_by_wait = convert(file, SlicingMode::wait_by_wait);
    EXPECT_EQ(wait_by_wait.files, c.wait_by_wait);
    const Converted kept = convert(file, SlicingMode::keep_time);
    EXPECT_EQ(kept.files, c.kept);
    for (std::size_t chip = 0; chip < c.kept.size(); ++chip) {
      expect_figures(wait_by_wait.figures, chip, c.default_figures[chip]);
      expect_figures(kept.figures, chip, c.kept_figures[chip]);
      // Within one frame, whatever the log.
      EXPECT_GT(kept.figures.chips[chip].earliest, -kPeriod);
      EXPECT_LT(kept.figures.chips[chip].latest, kPeriod);
      EXPECT_LE(std::abs(kept.figures.length_difference(chip)), kPeriod);
    }
  }
}

// An hour of music at 50 Hz whose ticks wander by up to a tenth of a
// period, then stretches with ticks missing, doubled and many frames long.
struct HourOfMusic {
  VgmBuilder vgm;
  std::size_t regular_ticks = 0;
};

HourOfMusic hour_of_music() {
  HourOfMusic song;
  std::mt19937 random(2026);
  const auto jitter = [&random] { return static_cast<std::int64_t>(random() % 177) - 88; };  // within 10 %
  std::int64_t written_to = 0;  // samples of waits so far
  std::uint16_t tick = 0;
  const auto tick_at = [&](std::int64_t time) {
    song.vgm.wait(static_cast<std::uint16_t>(time - written_to));
    written_to = time;
    song.vgm.write(8, static_cast<std::uint8_t>(tick)).write(9, static_cast<std::uint8_t>(tick >> 8));
    ++tick;
  };
  song.vgm.write(8, 0).write(9, 0);
  ++tick;
  constexpr std::int64_t kTicks = 3600 * 50;
  for (std::int64_t k = 1; k < kTicks; ++k) tick_at(k * 882 + jitter());
  song.regular_ticks = kTicks;
  std::int64_t nominal = kTicks * 882;
  for (int k = 0; k < 1000; ++k) {
    switch (k % 4) {
      case 0: nominal += 2 * 882; break;   // a tick missing
      case 1: tick_at(nominal + 441 + jitter()); nominal += 882; break;  // a tick doubled
      case 2: nominal += 40 * 882; break;  // a long pause
      default: nominal += 882;
    }
    tick_at(nominal + jitter());
  }
  song.vgm.wait(882).end();
  return song;
}

// Gathers the frames' writes of chip 0.
class FrameCollector final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (chip == 0) frames.push_back({record.frame, Bytes(record.writes.begin(), record.writes.end())});
  }
  void take_more_writes(std::size_t /*chip*/, std::span<const std::uint8_t> /*writes*/) override {}
  std::vector<std::pair<std::int32_t, Bytes>> frames;
};

TEST(TimeKeepingRule, AnHourOfJitteredTicksStaysWithinAFrame) {
  const HourOfMusic song = hour_of_music();
  ConversionState state = timed_state(song.vgm.build(), kPeriod, {.mode = SlicingMode::keep_time});
  const TimingFigures figures = measure_timing(state);
  EXPECT_GT(figures.chips[0].earliest, -kPeriod);
  EXPECT_LT(figures.chips[0].latest, kPeriod);
  EXPECT_EQ(figures.chips[0].missing(), 0U);
  EXPECT_LE(std::abs(figures.length_difference(0)), kPeriod);

  // Where the ticks come a period apart, frame n holds tick n alone.
  FrameCollector collector;
  slice_frames(state, collector);
  ASSERT_GE(collector.frames.size(), song.regular_ticks);
  for (std::size_t n = 0; n < song.regular_ticks; ++n) {
    const auto& [frame, writes] = collector.frames[n];
    ASSERT_EQ(frame, static_cast<std::int32_t>(n));
    ASSERT_EQ(writes, (Bytes{8, static_cast<std::uint8_t>(n), 9, static_cast<std::uint8_t>(n >> 8)})) << n;
  }

  // The wait-by-wait cut on the same log: no write is lost, but the long
  // pauses round, and the frames end with the last tick.
  state.options.mode = SlicingMode::wait_by_wait;
  const TimingFigures wait_by_wait = measure_timing(state);
  EXPECT_EQ(wait_by_wait.chips[0].missing(), 0U);
}

TEST(TimeKeepingRule, BurstsAcrossAFrameEdgeStayTogether) {
  // The first tick at 882 puts an edge at 1323: a tone's fine byte at 1322
  // and its coarse byte 4 samples later, and a write with no wait after
  // that, all stay in frame 1; a write 200 samples later starts frame 2.
  VgmBuilder vgm;
  vgm.write(8, 1).wait(882).write(8, 2).wait(440).write(0, 0x10).short_wait(4).write(1, 0x02).write(7, 0x38);
  vgm.wait(200).write(8, 3).wait(238).write(8, 4).wait(882).end();
  const Converted kept = convert(vgm.build(), SlicingMode::keep_time);
  EXPECT_EQ(kept.files[0], psg_file({8, 1, FF, 8, 2, 0, 0x10, 1, 0x02, 7, 0x38, FF, 8, 3, 8, 4}));
}

TEST(TimeKeepingRule, NothingWithoutAFramePeriod) {
  // No wait closes an interval: no estimate, and no frames in either mode.
  const Bytes file = VgmBuilder().write(1, 1).short_wait(16).write(2, 2).end().build();
  const Converted kept = convert(file, SlicingMode::keep_time, 0.0);
  EXPECT_EQ(kept.files[0], psg_file({}));
  EXPECT_EQ(kept.figures.chips[0].missing(), 2U);
  EXPECT_EQ(kept.figures.chips[0].frames, 0);
}

TEST(TimeKeepingRule, FramesLongerThanTheBufferArriveWhole) {
  // Over a megabyte of writes in frame 0, read again from the input when a
  // later write starts frame 1.
  constexpr int kWrites = 600000;
  VgmBuilder vgm;
  Bytes first;
  for (int i = 0; i < kWrites; ++i) {
    vgm.write(static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16));
    first.insert(first.end(), {static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16)});
  }
  vgm.wait_50th().write(9, 9).wait_50th().end();
  const Converted kept = convert(vgm.build(), SlicingMode::keep_time);
  Bytes stream = first;
  stream.insert(stream.end(), {FF, 9, 9});
  EXPECT_TRUE(same_bytes(kept.files[0], psg_file(stream)));
  EXPECT_EQ(kept.figures.chips[0].missing(), 0U);
}

}  // namespace

// The picture's profile: each write's landing in the column of its time in
// the log, and the same figures as without it.
TEST(TimeKeepingRule, TheLandingProfilePutsEachWriteInTheColumnOfItsTime) {
  // Ticks 900 samples apart cut at 882: the default cut drifts 18 samples
  // earlier a frame.
  VgmBuilder vgm;
  w(vgm, 1).wait(900);
  w(vgm, 2).wait(900);
  w(vgm, 3).wait(900).end();
  ConversionState state = loaded_state(vgm.build());
  state.frame_period = kPeriod;
  LandingProfile profile;
  profile.log_samples = 2700;
  profile.columns = 6;
  const TimingFigures figures = measure_timing(state, profile);
  EXPECT_EQ(figures.chips[0].earliest, measure_timing(state).chips[0].earliest);
  const double none = std::nan("");
  const std::vector<double> expected{0.0, none, -18.0, none, -36.0, none};
  for (std::size_t column = 0; column < expected.size(); ++column) {
    if (std::isnan(expected[column])) {
      EXPECT_TRUE(std::isnan(profile.lowest[0][column]) && std::isnan(profile.highest[0][column])) << column;
    } else {
      EXPECT_EQ(profile.lowest[0][column], expected[column]) << column;
      EXPECT_EQ(profile.highest[0][column], expected[column]) << column;
    }
  }
  EXPECT_TRUE(std::isnan(profile.lowest[1][0]));  // no second chip

  // An hour of jittered ticks, both modes: the columns span the figures.
  ConversionState hour = timed_state(hour_of_music().vgm.build(), kPeriod, {.mode = SlicingMode::keep_time});
  for (const ModeTraits& mode : kModes) {
    hour.options.mode = mode.mode;
    const TimingFigures plain = measure_timing(hour);
    LandingProfile columns;
    columns.log_samples = plain.log_samples;
    columns.columns = 480;
    const TimingFigures drawn = measure_timing(hour, columns);
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (std::size_t column = 0; column < columns.columns; ++column) {
      if (std::isnan(columns.lowest[0][column])) continue;
      lowest = std::min(lowest, columns.lowest[0][column]);
      highest = std::max(highest, columns.highest[0][column]);
    }
    EXPECT_EQ(lowest, plain.chips[0].earliest) << mode.label;
    EXPECT_EQ(highest, plain.chips[0].latest) << mode.label;
    EXPECT_EQ(drawn.chips[0].kept, plain.chips[0].kept) << mode.label;
  }
}
