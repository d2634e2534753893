// libFuzzer target: the whole conversion on the fuzzer's bytes, in memory,
// everything but writing the files, with the promises the output makes.
//
// Run through fuzz/run.sh; the report lines go to standard output, which
// run.sh closes with -close_fd_mask=1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/conversion_state.h"
#include "driver/run.h"
#include "psg/encoder.h"
#include "slicer/slicer.h"

namespace {

// Streams larger than this are checked on their records only: a tiny frame
// period turns a few bytes of waits into millions of frame separators, which
// is memory the fuzzer's own limit would report as a crash.
constexpr std::uint64_t kLargestStreamEncoded = 64ULL << 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Frame indices strictly increase, so every gap is at least one frame; counts
// the loop flags.
std::uint64_t check_records(const FrameList& frames, int& loops) {
  std::uint64_t stream_size = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameRecord record = frames[i];
    require(record.frame >= 0);
    require(record.writes.size() % 2 == 0);
    for (std::size_t j = 0; j < record.writes.size(); j += 2) require(record.writes[j] < 0x80);
    if (i + 1 < frames.size()) {
      require(frames[i + 1].frame > record.frame);
      stream_size += static_cast<std::uint64_t>(frames[i + 1].frame - record.frame);
    }
    if (record.loop) ++loops;
    stream_size += record.writes.size() + (record.loop ? 2 : 0);
  }
  return stream_size;
}

// Register/value pairs with registers below 0x80, and 0xFF frame separators, nothing else.
void check_stream(const ByteArray& stream, std::uint64_t expected_size) {
  require(stream.size() == expected_size);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == 0xFF) continue;
    require(stream[i] < 0x80);
    require(i + 1 < stream.size());
    ++i;  // the value byte may be anything
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConversionState state;
  state.file_bytes.assign(data, data + size);  // exactly size bytes: ASan sees any read past them
  if (!read_header_and_estimate(state)) return 0;
  slice_frames(state);
  require(state.chip_frames.size() == 2);
  int loops = 0;
  std::uint64_t stream_sizes[2];
  for (std::size_t chip = 0; chip < 2; ++chip) stream_sizes[chip] = check_records(state.chip_frames[chip], loops);
  require(loops <= 1);
  require(loops == 0 || state.loop_pos != 0);
  if (stream_sizes[0] + stream_sizes[1] > kLargestStreamEncoded) return 0;
  encode_streams(state);
  for (std::size_t chip = 0; chip < 2; ++chip) check_stream(state.chip_streams[chip], stream_sizes[chip]);
  return 0;
}
