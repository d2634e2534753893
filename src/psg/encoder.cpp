#include "psg/encoder.h"

#include <cstddef>

namespace {

constexpr std::uint8_t kEndOfFrame = 0xFF;
// Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
constexpr std::uint8_t kLoopMarker[] = {0x0E, 0x00};

// Frame indices strictly increase within a list, so each gap is at least 1.
std::size_t frame_gap(const FrameList& frames, std::size_t i) {
  return static_cast<std::size_t>(frames[i + 1].frame - frames[i].frame);
}

std::size_t encoded_size(const FrameList& frames) {
  if (frames.empty()) return 0;
  const auto frame_span = static_cast<std::size_t>(frames[frames.size() - 1].frame - frames[0].frame);
  return frames.write_bytes() + (frames.has_loop() ? sizeof kLoopMarker : 0) + frame_span;
}

void encode_frames(const FrameList& frames, ByteArray& stream) {
  stream.reserve(stream.size() + encoded_size(frames));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameRecord record = frames[i];
    if (record.loop) stream.insert(stream.end(), std::begin(kLoopMarker), std::end(kLoopMarker));
    stream.insert(stream.end(), record.writes.begin(), record.writes.end());
    if (i + 1 < frames.size()) stream.insert(stream.end(), frame_gap(frames, i), kEndOfFrame);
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
