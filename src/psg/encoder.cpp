#include "psg/encoder.h"

namespace {

constexpr std::uint8_t kEndOfFrame = 0xFF;
// Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
constexpr std::array<std::uint8_t, 2> kLoopMarker{0x0E, 0x00};

}  // namespace

void StreamEncoder::add_frame(const FrameRecord& record) {
  // Frame indices strictly increase within a chip, so each gap is at least 1.
  if (last_frame_ >= 0) sink_.put_repeated(kEndOfFrame, static_cast<std::size_t>(record.frame - last_frame_));
  if (record.loop) sink_.put(kLoopMarker);
  sink_.put(record.writes);
  last_frame_ = record.frame;
}

int encode_streams(const ConversionState& state, PsgSink& chip0, PsgSink& chip1) {
  StreamEncoders encoders(chip0, chip1);
  const int status = slice_frames(state, encoders);
  chip0.flush();
  chip1.flush();
  return status;
}
