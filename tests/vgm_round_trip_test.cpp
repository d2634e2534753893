// A log converted to PSG, the PSG to VGM and that VGM to PSG again gives the
// same PSG bytes: tickdump's default conversion finds the frames the VGM was
// written with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_memory_run.h"
#include "song_generator.h"
#include "to_vgm/vgm_from_psg.h"
#include "vgm_builder.h"

namespace {

using Files = std::vector<ByteArrayOutputs::File>;

// Converts with default options and a ConversionState of its own, so nothing from the first
// conversion of a log can reach the second. A failed run is recorded, but its files are still
// returned.
Files psg_files_of(const Bytes& log) {
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, log, {});
  EXPECT_EQ(run.status, 0) << run.report;
  return run.files;
}

// The number of PSG files decides between a one-chip and a two-chip VGM. at() throws if the
// conversion before gave no file at all.
to_vgm::VgmConversion vgm_of(const Files& psgs, double rate = 50) {
  to_vgm::VgmSettings settings;
  settings.frame_rate = rate;
  if (psgs.size() == 1) return to_vgm::vgm_from_psg(psgs[0].bytes, settings);
  return to_vgm::vgm_from_psg(psgs.at(0).bytes, psgs.at(1).bytes, settings);
}

// The sizes are asserted first because the loop indexes both lists. ASSERT leaves only this
// helper, so the caller goes on with its next case.
void expect_same_files(const Files& round_trip, const Files& psgs, const std::string& what) {
  ASSERT_EQ(round_trip.size(), psgs.size()) << what;
  for (std::size_t i = 0; i < psgs.size(); ++i) {
    EXPECT_EQ(round_trip[i].name, psgs[i].name) << what;
    EXPECT_EQ(round_trip[i].bytes, psgs[i].bytes) << what << ": " << psgs[i].name;
  }
}

// The VGM in the middle is not compared with the log, as its commands may differ; only the PSG
// files must match. The rate sets the frame length of that VGM and has no part in reading the log.
void expect_round_trip(const Bytes& log, const std::string& what, double rate = 50) {
  const Files psgs = psg_files_of(log);
  const to_vgm::VgmConversion vgm = vgm_of(psgs, rate);
  ASSERT_EQ(vgm.failure, "") << what;
  expect_same_files(psg_files_of(vgm.vgm), psgs, what);
}

// The 60 Hz log is written back at 50 Hz and at 60 Hz. Both must give the same PSG files, which
// hold frames but no frame length.
TEST(VgmRoundTrip, DemoAndBenchLogs) {
  expect_round_trip(read_file(std::string(TICKDUMP_SOURCE_DIR) + "/examples/demo.vgm"), "examples/demo.vgm");
  expect_round_trip(bench::realistic_song(30'000, false, false), "bench log, 50 Hz");
  expect_round_trip(bench::realistic_song(30'000, true, false), "bench log, 60 Hz");
  expect_round_trip(bench::realistic_song(30'000, true, false), "bench log, 60 Hz, written at 60 Hz", 60);
  expect_round_trip(bench::realistic_song(30'000, false, true), "bench log, two chips");
  expect_round_trip(bench::wide_song(1'000), "wide bench log: long runs of empty frames");
}

TEST(VgmRoundTrip, EdgesOfTheFrames) {
  struct Case {
    const char* what;
    // Kept without its end marker, which the loop below adds before it builds the file.
    VgmBuilder log;
  };
  // The waits are chosen to fall on frame boundaries: 100 + 782 = 882 samples is one 50 Hz frame
  // in two parts, and 882 x 3 and 735 x 3 are three frames at 50 and 60 Hz.
  const Case cases[] = {
      {"a single frame", VgmBuilder().write(8, 15).wait_50th()},
      {"writes after the last wait, which no frame takes", VgmBuilder().write(8, 15).wait_50th().write(8, 0)},
      {"empty frames at the end", VgmBuilder().write(8, 15).wait_50th().wait_50th().wait_50th()},
      {"the first writes in frame 3", VgmBuilder().wait_50th().wait_50th().wait_50th().write(8, 15).wait_50th()},
      {"empty frames between", VgmBuilder().write(8, 15).wait(882 * 3).write(8, 0).wait_50th()},
      {"no wait: no frame", VgmBuilder().write(8, 15)},
      {"a frame split by a short wait", VgmBuilder().write(8, 15).wait(100).write(9, 1).wait(782).write(8, 0).wait_50th()},
      {"60 Hz, a wait of three frames", VgmBuilder().write(8, 15).wait_60th().wait(735 * 3).write(8, 0).wait_60th()},
      {"the loop point among a frame's writes",
       VgmBuilder().write(7, 0x38).wait_50th().write(8, 1).loop_here().write(9, 1).wait_50th().write(8, 0).wait_50th()},
      {"the loop point at the wait that closes a frame",
       VgmBuilder().write(7, 0x38).wait_50th().write(8, 1).loop_here().wait_50th().write(8, 0).wait_50th()},
      {"the loop point in a frame without writes",
       VgmBuilder().write(7, 0x38).wait_50th().loop_here().wait_50th().write(8, 0).wait_50th()},
      {"the loop point at the start", VgmBuilder().loop_here().wait_50th().write(8, 0).wait_50th()},
      {"R14 = 0 opens a frame before the loop's",
       VgmBuilder().write(14, 0).write(8, 1).wait_50th().loop_here().write(8, 2).wait_50th().write(8, 3).wait_50th()},
      {"R14 = 0 written in the loop frame after the mark",
       VgmBuilder().write(8, 1).wait_50th().loop_here().write(14, 0).write(15, 3).wait_50th()},
      {"the second chip's loop frame", VgmBuilder().dual().write(7, 0x38).write(0x87, 0x38).wait_50th().loop_here()
                                           .write(0x88, 1).wait_50th().write(8, 2).wait_50th()},
      {"the second chip opens a frame with R14 = 0, the loop elsewhere",
       VgmBuilder().dual().write(8, 1).write(0x8E, 0).write(0x88, 1).wait_50th().loop_here().write(8, 2).wait_50th()},
      {"the second chip ends first",
       VgmBuilder().dual().write(0x88, 1).wait_50th().write(8, 1).wait_50th().wait_50th().write(8, 2).wait_50th()},
      {"the first chip silent", VgmBuilder().dual().wait_50th().write(0x88, 1).wait_50th()},
      {"a data block ends the walk", VgmBuilder().write(8, 1).wait_50th().bytes({0x67, 0x66, 0, 0, 0, 0, 0}).write(8, 2)},
  };
  for (const Case& c : cases) {
    // The cases are const and end() appends to the builder, so it works on a copy.
    VgmBuilder log = c.log;
    expect_round_trip(log.end().build(), c.what);
  }
}

// PSGs in the shape tickdump writes come back from VGM as they were.
TEST(VgmRoundTrip, PsgComesBackFromVgm) {
  // The closing 0xFF begins frame 0, so the empty stream below still stands for one frame without
  // writes.
  const Bytes preamble{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
  // The fourth stream has its loop mark in frame 0. The last has it in frame 1, where a second R14
  // = 0 follows as a plain write, then comes an empty frame and a last one with R15. Both kinds of
  // R14 write must come back in their places.
  const std::vector<Bytes> streams = {
      {},
      {8, 15},
      {0xFF, 0xFF, 8, 15},
      {14, 0, 0xFF, 8, 15},
      {7, 0x38, 0xFF, 14, 0, 8, 15, 14, 0, 0xFF, 0xFF, 15, 1},
  };
  for (const Bytes& stream : streams) {
    const Bytes psg = concat(preamble, stream);
    // The loop mark leaves the commands here and lives on only as the header's loop offset, from
    // which the way back has to write it again.
    const to_vgm::VgmConversion vgm = to_vgm::vgm_from_psg(psg, {});
    ASSERT_EQ(vgm.failure, "");
    const Files back = psg_files_of(vgm.vgm);
    // Stops before back[0] is read if the run gave no file; a second file would be wrong too, as
    // one chip went in.
    ASSERT_EQ(back.size(), 1U);
    EXPECT_EQ(back[0].bytes, psg) << ::testing::PrintToString(stream);
  }
}

}  // namespace
