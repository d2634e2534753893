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

// Streams larger than this are checked on their frames only: a tiny frame
// period turns a few bytes of waits into millions of frame separators, which
// is time and memory the fuzzer's own limits would report as a crash.
constexpr std::uint64_t kLargestStreamEncoded = std::uint64_t{64} << 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Checks each frame as the slicer hands it over: frame indices strictly
// increase within a chip, registers stay below 0x80, and at most one frame,
// only in a file with a loop point, holds the loop. Encodes the frames while
// the stream they make stays small, and counts the bytes it should have.
class CheckedEncoders final : public FrameConsumer {
 public:
  CheckedEncoders(const ConversionState& state, PsgSink& chip0, PsgSink& chip1)
      : state_(state), encoders_(chip0, chip1) {}

  void take_frame(std::size_t chip, const FrameRecord& record) override {
    require(chip < 2);
    require(record.frame > last_frame_[chip]);
    if (last_frame_[chip] >= 0) expected_size[chip] += static_cast<std::uint64_t>(record.frame - last_frame_[chip]);
    last_frame_[chip] = record.frame;
    if (record.loop) {
      require(!loop_taken_ && state_.loop_pos != 0);
      loop_taken_ = true;
      expected_size[chip] += 2;
    }
    check_writes(chip, record.writes);
    if (expected_size[chip] > kLargestStreamEncoded) encoded[chip] = false;
    if (encoded[chip]) encoders_.take_frame(chip, record);
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    require(chip < 2 && last_frame_[chip] >= 0);
    check_writes(chip, writes);
    if (encoded[chip]) encoders_.take_more_writes(chip, writes);
  }

  std::uint64_t expected_size[2] = {0, 0};
  bool encoded[2] = {true, true};

 private:
  void check_writes(std::size_t chip, std::span<const std::uint8_t> writes) {
    expected_size[chip] += writes.size();
    require(writes.size() % 2 == 0);
    for (std::size_t j = 0; j < writes.size(); j += 2) require(writes[j] < 0x80);
  }

  const ConversionState& state_;
  StreamEncoders encoders_;
  std::int32_t last_frame_[2] = {-1, -1};
  bool loop_taken_ = false;
};

// Keeps a stream and checks that it is never handed an empty piece.
class CheckedSink final : public PsgSink {
 public:
  ByteArray kept;

 private:
  void drain(std::span<const std::uint8_t> bytes) override {
    require(!bytes.empty());
    kept.insert(kept.end(), bytes.begin(), bytes.end());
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
  CheckedSink sinks[2];
  CheckedEncoders encoders(state, sinks[0], sinks[1]);
  slice_frames(state, encoders);
  for (std::size_t chip = 0; chip < 2; ++chip) {
    if (!encoders.encoded[chip]) continue;
    sinks[chip].flush();
    require(sinks[chip].kept.size() == encoders.expected_size[chip]);
    check_stream(sinks[chip].kept);
  }
  return 0;
}
