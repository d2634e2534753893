// The converter for the web page: one conversion in memory, from the input's
// bytes and file name to the report, the exit status, the output files (the
// names the command line would give them, and their bytes), and the interval
// histogram with the estimate drawn from it. No file system is touched, and
// every conversion starts from a fresh state.
//
// The input is loaded as the command line loads a file: gzip by its first two
// bytes, whatever its name, with the same limits and the same failure lines.
// The report goes to standard output line by line, as on the command line;
// the page collects it there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/conversion_state.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/report.h"
#include "io/input_memory.h"
#include "psg/outputs.h"
#include "vgm/header.h"

namespace {

// What the last conversion left, read by the page through the functions below.
struct Conversion {
  int status = 0;
  double frame_period = 0.0;
  std::uint32_t clock = 0;      // Hz, from the header's AY clock field
  std::vector<std::uint8_t> head;  // the file's first bytes, for the chip its header names (0x78, 0x79)
  std::string outputs_named_from;  // the input's name, or the .vgm name a gzip .vgz stands for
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

std::uint32_t clock_of(const ConversionState& state) {
  if (state.header.size() < vgm::kAyClockField + 4) return 0;
  return vgm::read_u32le(state.header, vgm::kAyClockField) & vgm::kClockMask;
}

int convert(std::span<const std::uint8_t> file, const std::string& name) {
  ConversionState state;
  const LoadResult loaded = load_input_bytes(file, state.file_bytes);
  if (loaded.status != LoadStatus::loaded) {
    print_load_failure(name, loaded);
    return 1;
  }
  if (loaded.trailing_garbage) print_trailing_garbage();
  last.outputs_named_from = name_for_outputs(name, loaded.gzip);
  build_output_names(state, last.outputs_named_from);
  IntervalHistogram histogram;
  ByteArrayOutputs outputs;
  const int status = convert_loaded(state, outputs, histogram);
  keep_histogram(histogram);
  last.frame_period = state.frame_period;
  last.clock = clock_of(state);
  const std::size_t head_size = std::min<std::size_t>(state.file_bytes.size(), 0x100);
  last.head.assign(state.file_bytes.begin(), state.file_bytes.begin() + static_cast<std::ptrdiff_t>(head_size));
  last.outputs = outputs.take();
  return status;
}

// A file too large for memory ends as on the command line. In 32-bit memory a
// vector of 2 GiB or more cannot even be asked for: std::length_error there
// stands for the std::bad_alloc a larger memory would give.
int convert_guarded(std::span<const std::uint8_t> file, const std::string& name) {
  try {
    return convert(file, name);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  last = Conversion{};
  print_out_of_memory();
  return 1;
}

}  // namespace

extern "C" {

int td_convert(const std::uint8_t* data, std::size_t size, const char* name) {
  last = Conversion{};
  last.status = convert_guarded({data, size}, name);
  std::fflush(stdout);
  return last.status;
}

// For an input the page could not even copy into memory: the line the
// converter prints when it runs out.
void td_report_out_of_memory() {
  print_out_of_memory();
  std::fflush(stdout);
}

double td_frame_period() { return last.frame_period; }
std::uint32_t td_clock() { return last.clock; }
const std::uint8_t* td_head() { return last.head.data(); }
std::size_t td_head_size() { return last.head.size(); }
const char* td_outputs_named_from() { return last.outputs_named_from.c_str(); }
std::size_t td_output_count() { return last.outputs.size(); }
const char* td_output_name(std::size_t i) { return last.outputs.at(i).name.c_str(); }
const std::uint8_t* td_output_data(std::size_t i) { return last.outputs.at(i).bytes.data(); }
std::size_t td_output_size(std::size_t i) { return last.outputs.at(i).bytes.size(); }
std::size_t td_histogram_size() { return last.intervals.size(); }
const std::int32_t* td_histogram_intervals() { return last.intervals.data(); }
const std::uint32_t* td_histogram_counts() { return last.counts.data(); }
void td_release() { last = Conversion{}; }

}  // extern "C"
