#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/conversion_state.h"

// The bytes from the start of a record's writes up to this many may be read,
// however few writes it holds: a consumer may copy a short frame as one
// fixed-size block.
inline constexpr std::size_t kFrameReadAhead = 32;

// Receives each chip's frames as the slicer closes them, in increasing frame
// order within a chip, chip 0 before chip 1 at the same boundary.
class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  virtual void take_frame(std::size_t chip, const FrameRecord& record) = 0;
  // More writes of the frame last taken for the chip: a frame whose writes
  // outgrow the slicer's buffer arrives in pieces.
  virtual void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) = 0;
};

// Second walk over the commands: gathers each chip's AY writes into frames of
// frame_period samples, marks the frame of the loop point, and hands each
// closed frame to consumer. Returns 1 when the walk stopped at an
// unrecognised opcode, else 0.
int slice_frames(const ConversionState& state, FrameConsumer& consumer);

// The same walk feeding the PSG encoders directly, without a virtual call per frame.
class StreamEncoders;
int slice_frames(const ConversionState& state, StreamEncoders& encoders);
