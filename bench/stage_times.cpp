// Times each stage of one conversion on a file, to find where a run's cost
// lies. The PSG files go to a temporary folder, removed at the end.
//
//   stage_times INPUT.vgm [--ssg]
//
// --ssg: the SSG of the file's OPN chip, as tickdump --ssg converts it.

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/pipeline.h"
#include "io/input_file.h"
#include "psg/encoder.h"
#include "output/sink.h"
#include "output/files.h"
#include "estimate/estimator.h"
#include "estimate/first_walk.h"
#include "vgm/commands.h"
#include "vgm/header.h"

namespace {

// The processor time of this thread, in milliseconds: unlike the wall time,
// it leaves out the time other processes take on a busy machine.
double thread_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Stage>
void time_stage(const char* name, Stage stage) {
  const auto start = std::chrono::steady_clock::now();
  const double start_cpu = thread_milliseconds();
  stage();
  const double cpu = thread_milliseconds() - start_cpu;
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%-12s %8.2f ms %8.2f ms of processor time\n", name, elapsed.count(), cpu);
}

// Decodes every command and does nothing with it: the least a walk over the
// data costs, against which the two real walks can be read.
struct BareWalk {
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  const bool ssg = argc == 3 && std::string(argv[2]) == "--ssg";
  if (argc != 2 && !ssg) {
    std::printf("usage: stage_times INPUT.vgm [--ssg]\n");
    return 1;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "stage_times-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  ConversionState state;
  state.options.ssg = ssg;
  bool ok = true;
  time_stage("load", [&] { ok = load_input(state.file_bytes, argv[1]).status == LoadStatus::loaded && read_header(state); });
  if (ok) {
    BareWalk bare;
    // The position it ended at is kept, or the compiler drops a walk without effects.
    volatile std::uint64_t bare_end = 0;
    time_stage("bare walk", [&] { bare_end = vgm::walk_sound_data(state, bare).pos; });
    IntervalHistogram histogram;
    time_stage("intervals", [&] { collect_intervals(state, histogram); });
    time_stage("estimate", [&] { estimate_frame_period(state, histogram); });
    {
      DiscardSink chip0;
      DiscardSink chip1;
      time_stage("slice+encode", [&] { encode_streams(state, chip0, chip1); });
      state.options.mode = SlicingMode::keep_time;
      record_first_tick(state);
      time_stage("kept in time", [&] { encode_streams(state, chip0, chip1); });
      state.options.mode = SlicingMode::wait_by_wait;
    }
    state.single_name = folder + "/out.psg";
    state.dual_names = {folder + "/out.1.psg", folder + "/out.2.psg"};
    time_stage("all to files", [&] {
      OutputFiles files;
      ok = encode_outputs(state, files);
    });
    time_stage("release", [&] { state = ConversionState{}; });
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return ok ? 0 : 1;
}
