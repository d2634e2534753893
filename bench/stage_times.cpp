// Times each stage of one conversion on a file, to find where a run's cost
// lies. Writes stage_times.psg (or .1.psg and .2.psg) in the current folder.
//
//   stage_times INPUT.vgm

#include <chrono>
#include <cstdio>

#include "driver/input_file.h"
#include "psg/encoder.h"
#include "psg/writer.h"
#include "slicer/slicer.h"
#include "timing/estimator.h"
#include "timing/histogram.h"
#include "vgm/header.h"

namespace {

template <typename Stage>
void time_stage(const char* name, Stage stage) {
  const auto start = std::chrono::steady_clock::now();
  stage();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%-12s %8.2f ms\n", name, elapsed.count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: stage_times INPUT.vgm\n");
    return 1;
  }
  ConversionState state;
  bool ok = true;
  time_stage("load", [&] { ok = load_input(state, argv[1]) && read_header(state); });
  if (!ok) return 1;
  assign_tuning_values(state);
  IntervalHistogram histogram;
  time_stage("intervals", [&] { collect_intervals(state, histogram); });
  time_stage("estimate", [&] { estimate_frame_period(state, histogram); });
  time_stage("slice", [&] { slice_frames(state); });
  time_stage("encode", [&] { encode_streams(state); });
  state.single_name = "stage_times.psg";
  state.dual_names = {"stage_times.1.psg", "stage_times.2.psg"};
  time_stage("write", [&] { ok = write_outputs(state); });
  time_stage("release", [&] { state = ConversionState{}; });
  return ok ? 0 : 1;
}
