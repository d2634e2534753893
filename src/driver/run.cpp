#include "driver/run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "driver/output_names.h"
#include "io/input_file.h"
#include "psg/encoder.h"
#include "psg/writer.h"
#include "timing/estimator.h"
#include "timing/histogram.h"
#include "vgm/header.h"

namespace {

constexpr double kSampleRate = 44100.0;  // the time base of every VGM wait

void print_header_report(const ConversionState& state) {
  const auto header = state.header;
  const std::uint32_t version = vgm::read_u32le(header, vgm::kVersionField);
  const std::uint32_t clock = vgm::read_u32le(header, vgm::kAyClockField);
  // BCD-coded: 0x151 shows as 1.51.
  std::printf("VGM %X.%02X file found\n", (version >> 8U) & 0xFFU, version & 0xFFU);
  std::printf("frame rate = %d Hz\n", static_cast<std::int32_t>(vgm::read_u32le(header, vgm::kRateField)));
  if (clock == 0) std::printf("warning: AY-3-8910 clock is 0 Hz!\n");
  std::printf("AY-3-8910 clock = %d Hz\n", static_cast<std::int32_t>(clock & vgm::kClockMask));
  std::printf("Chip mode: %s\n", state.dual ? "dual" : "single");
}

// 0 / 0 gives a NaN whose sign the hardware chooses: negative on x86, which
// glibc prints "-nan", positive in WebAssembly. Every NaN is reported with the
// sign bit set, so that the line reads the same wherever the C library prints
// the sign.
double as_reported(double value) {
  return std::isnan(value) ? std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0) : value;
}

}  // namespace

bool read_header_and_estimate(ConversionState& state) {
  IntervalHistogram histogram;
  return read_header_and_estimate(state, histogram);
}

bool read_header_and_estimate(ConversionState& state, IntervalHistogram& histogram) {
  if (!read_header(state)) {
    std::printf("not a vaild VGM file!\n");
    return false;
  }
  print_header_report(state);
  assign_tuning_values(state);
  collect_intervals(state, histogram);
  estimate_frame_period(state, histogram);
  std::printf("estimated frame rate = %.1lf samples [%.3lf Hz]\n", as_reported(state.frame_period),
              as_reported(kSampleRate / state.frame_period));
  return true;
}

int run_tickdump(int argc, const char* const* argv, ConversionState& state) {
  if (argc < 2) {
    std::printf("usage: tickdump input.psg\n");
    return 1;
  }
  const char* input_path = argv[1];
  build_output_names(state, input_path);
  const LoadResult loaded = load_input(state.file_bytes, input_path);
  if (loaded.status != LoadStatus::loaded) {
    std::printf("cannot %s %s: %s\n", loaded.status == LoadStatus::cannot_open ? "open" : "read", input_path,
                std::strerror(loaded.error));
    return 1;
  }
  if (!read_header_and_estimate(state)) return 1;
  // The second walk streams the frames into the files as it closes them;
  // frames gathered before an unrecognised opcode are still written.
  PsgOutputs outputs(state);
  encode_streams(state, outputs.sink(0), outputs.sink(1));
  if (!write_outputs(outputs)) return 1;
  std::printf("done\n");
  return 0;
}
