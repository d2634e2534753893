// The compact PSG stream against the plain one on a file: the bytes of each
// (the 17-byte preamble included, both chips together) and the processor
// time of the slicing walk encoding into each, the fastest of some runs.
//
//   compact_size INPUT.vgm [RUNS] [--keep-time]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "io/input_file.h"
#include "psg/compact_encoder.h"
#include "psg/encoder.h"
#include "psg/psg_format.h"
#include "slicer/mode_rules.h"
#include "estimate/estimator.h"
#include "estimate/first_walk.h"
#include "vgm/header.h"

namespace {

// The processor time of this thread, in milliseconds: unlike the wall time,
// it leaves out the time other processes take on a busy machine.
double thread_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double plain_run(const ConversionState& state) {
  DiscardSink chip0;
  DiscardSink chip1;
  const double start = thread_milliseconds();
  StreamEncoders encoders(chip0, chip1);
  slice_into(state, encoders);
  return thread_milliseconds() - start;
}

struct CompactRun {
  double milliseconds = 0.0;
  std::uint64_t plain_bytes = 0;
  std::uint64_t compact_bytes = 0;
};

CompactRun compact_run(const ConversionState& state) {
  DiscardSink chip0;
  DiscardSink chip1;
  const double start = thread_milliseconds();
  CompactEncoders encoders(chip0, chip1);
  slice_into(state, encoders);
  encoders.finish();
  CompactRun run{thread_milliseconds() - start, 0, 0};
  for (std::size_t chip = 0; chip < (state.dual ? 2u : 1u); ++chip) {
    run.plain_bytes += psg::kPreamble.size() + encoders.chip(chip).plain_bytes();
    run.compact_bytes += psg::kPreamble.size() + encoders.chip(chip).written_bytes();
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: compact_size INPUT.vgm [RUNS] [--keep-time]\n");
    return 1;
  }
  ConversionState state;
  state.options.mode = argc > 3 && std::string(argv[3]) == "--keep-time" ? SlicingMode::keep_time : SlicingMode::wait_by_wait;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (load_input(state.file_bytes, argv[1]).status != LoadStatus::loaded || !read_header(state)) return 1;
  IntervalHistogram histogram;
  collect_intervals(state, histogram);
  estimate_frame_period(state, histogram);
  double plain = std::numeric_limits<double>::max();
  CompactRun compact{std::numeric_limits<double>::max(), 0, 0};
  for (int i = 0; i < runs; ++i) {  // alternated, so that both meet the same machine
    plain = std::min(plain, plain_run(state));
    const CompactRun run = compact_run(state);
    if (run.milliseconds < compact.milliseconds) compact = run;
  }
  std::printf("%s: plain %llu bytes, compact %llu bytes (%.1f%%); slice+encode %.2f ms plain, %.2f ms compact (%.3fx)\n",
              argv[1], static_cast<unsigned long long>(compact.plain_bytes),
              static_cast<unsigned long long>(compact.compact_bytes),
              100.0 * static_cast<double>(compact.compact_bytes) / static_cast<double>(compact.plain_bytes), plain,
              compact.milliseconds, compact.milliseconds / plain);
  return 0;
}
