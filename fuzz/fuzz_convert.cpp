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
#include "psg/sink.h"
#include "slicer/slicer.h"

namespace {

// Streams larger than this are dropped as they are made: a tiny frame period
// turns a few bytes of waits into millions of frame separators, which is
// memory the fuzzer's own limit would report as a crash.
constexpr std::size_t kLargestStreamKept = std::size_t{64} << 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Checks each frame as the slicer hands it over: frame indices strictly
// increase within a chip, registers stay below 0x80, and at most one frame,
// only in a file with a loop point, holds the loop.
class CheckedEncoders final : public FrameConsumer {
 public:
  CheckedEncoders(const ConversionState& state, PsgSink& chip0, PsgSink& chip1)
      : state_(state), encoders_(chip0, chip1) {}

  void take_frame(std::size_t chip, const FrameRecord& record) override {
    require(chip < 2);
    require(record.frame > last_frame_[chip]);
    last_frame_[chip] = record.frame;
    if (record.loop) {
      require(!loop_taken_ && state_.loop_pos != 0);
      loop_taken_ = true;
    }
    check_writes(record.writes);
    encoders_.take_frame(chip, record);
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    require(chip < 2 && last_frame_[chip] >= 0);
    check_writes(writes);
    encoders_.take_more_writes(chip, writes);
  }

 private:
  static void check_writes(std::span<const std::uint8_t> writes) {
    require(writes.size() % 2 == 0);
    for (std::size_t j = 0; j < writes.size(); j += 2) require(writes[j] < 0x80);
  }

  const ConversionState& state_;
  StreamEncoders encoders_;
  std::int32_t last_frame_[2] = {-1, -1};
  bool loop_taken_ = false;
};

// Keeps a stream up to a limit and counts every byte.
class BoundedSink final : public PsgSink {
 public:
  std::uint64_t total = 0;
  ByteArray kept;

 private:
  void drain(std::span<const std::uint8_t> bytes) override {
    require(!bytes.empty());
    total += bytes.size();
    if (kept.size() + bytes.size() <= kLargestStreamKept) kept.insert(kept.end(), bytes.begin(), bytes.end());
  }
};

// Register/value pairs with registers below 0x80, and 0xFF frame separators,
// nothing else; a separator always has a frame after it.
void check_stream(const ByteArray& stream) {
  bool ends_with_separator = false;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    ends_with_separator = stream[i] == 0xFF;
    if (ends_with_separator) continue;
    require(stream[i] < 0x80);
    require(i + 1 < stream.size());
    ++i;  // the value byte may be anything
  }
  require(!ends_with_separator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConversionState state;
  state.file_bytes.assign(data, data + size);  // exactly size bytes: ASan sees any read past them
  if (!read_header_and_estimate(state)) return 0;
  BoundedSink sinks[2];
  CheckedEncoders encoders(state, sinks[0], sinks[1]);
  slice_frames(state, encoders);
  for (BoundedSink& sink : sinks) {
    sink.flush();
    if (sink.total == sink.kept.size()) check_stream(sink.kept);
  }
  return 0;
}
