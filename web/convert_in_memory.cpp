// The converter for the web page: one conversion in memory, from the input's
// bytes and file name to the report, the exit status, the output files (the
// names the command line would give them, and their bytes), and the interval
// histogram with the estimate drawn from it. No file system is touched, and
// every conversion starts from a fresh state.
//
// The report goes to standard output line by line, as on the command line;
// the page collects it there.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/conversion_state.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "psg/outputs.h"

namespace {

// What the last conversion left, read by the page through the functions below.
struct Conversion {
  int status = 0;
  double frame_period = 0.0;
  std::vector<ByteArrayOutputs::File> outputs;
  std::vector<std::int32_t> intervals;
  std::vector<std::uint32_t> counts;
};

Conversion last;

void keep_histogram(const IntervalHistogram& histogram) {
  for (const auto& [interval, count] : histogram) {
    last.intervals.push_back(interval);
    last.counts.push_back(count);
  }
}

int convert(const std::uint8_t* data, std::size_t size, const char* name) {
  ConversionState state;
  build_output_names(state, name);
  state.file_bytes.assign(data, data + size);
  IntervalHistogram histogram;
  ByteArrayOutputs outputs;
  const int status = convert_loaded(state, outputs, histogram);
  keep_histogram(histogram);
  last.frame_period = state.frame_period;
  last.outputs = outputs.take();
  return status;
}

}  // namespace

extern "C" {

int td_convert(const std::uint8_t* data, std::size_t size, const char* name) {
  last = Conversion{};
  last.status = convert(data, size, name);
  std::fflush(stdout);
  return last.status;
}

double td_frame_period() { return last.frame_period; }
std::size_t td_output_count() { return last.outputs.size(); }
const char* td_output_name(std::size_t i) { return last.outputs.at(i).name.c_str(); }
const std::uint8_t* td_output_data(std::size_t i) { return last.outputs.at(i).bytes.data(); }
std::size_t td_output_size(std::size_t i) { return last.outputs.at(i).bytes.size(); }
std::size_t td_histogram_size() { return last.intervals.size(); }
const std::int32_t* td_histogram_intervals() { return last.intervals.data(); }
const std::uint32_t* td_histogram_counts() { return last.counts.data(); }
void td_release() { last = Conversion{}; }

}  // extern "C"
