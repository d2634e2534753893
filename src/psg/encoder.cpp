#include "psg/encoder.h"

#include <cstddef>
#include <vector>

namespace {

constexpr std::uint8_t kEndOfFrame = 0xFF;
// Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
constexpr std::uint8_t kLoopMarker[] = {0x0E, 0x00};

void encode_frames(const std::vector<FrameRecord>& frames, ByteArray& stream) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameRecord& record = frames[i];
    if (record.loop) stream.insert(stream.end(), std::begin(kLoopMarker), std::end(kLoopMarker));
    stream.insert(stream.end(), record.writes.begin(), record.writes.end());
    if (i + 1 < frames.size()) {
      // Frame indices strictly increase within a list, so the gap is at least 1.
      const auto gap = static_cast<std::size_t>(frames[i + 1].frame - record.frame);
      stream.insert(stream.end(), gap, kEndOfFrame);
    }
  }
}

}  // namespace

void encode_streams(ConversionState& state) {
  state.chip_frames.resize(2);
  state.chip_streams.resize(2);
  for (std::size_t chip = 0; chip < 2; ++chip) {
    encode_frames(state.chip_frames[chip], state.chip_streams[chip]);
  }
}
