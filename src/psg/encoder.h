#pragma once
// The PSG stream of one chip, encoded from its frames as the slicer closes
// them; both chips' encoders as one frame consumer; and the conversion's
// second walk into them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/conversion_state.h"
#include "core/psg_codes.h"
#include "psg/retune.h"
#include "output/sink.h"
#include "slicer/frame_consumer.h"

// Turns one chip's frames into the PSG stream that follows the file's
// preamble: each frame's writes, the loop marker in front of the loop frame's
// writes, and one 0xFF per frame between consecutive frames. The stream does
// not end with 0xFF.
class StreamEncoder {
 public:
  explicit StreamEncoder(OutputSink& sink) : sink_(sink) {}

  void add_frame(const FrameRecord& record) {
    // Frame indices strictly increase within a chip, so each gap is at least 1.
    const std::size_t separators = last_frame_ >= 0 ? static_cast<std::size_t>(record.frame - last_frame_) : 0;
    last_frame_ = record.frame;
    // Most frames follow the one before and hold a few writes: one separator
    // and one fixed-size copy, in place, rather than a copy whose branches
    // the sizes defeat. The slicing and encoding of the 64 MB bench file
    // take 79 ms with it, 115 without (processor time, fastest of 15).
    if (separators <= 1 && !record.loop && record.writes.size() <= kFrameReadAhead) {
      std::uint8_t* out = sink_.reserve(1 + kFrameReadAhead);
      out[0] = kEndOfFrame;
      std::memcpy(out + separators, record.writes.data(), kFrameReadAhead);
      sink_.commit(separators + record.writes.size());
      return;
    }
    sink_.put_repeated(kEndOfFrame, separators);
    if (record.loop) sink_.put(kLoopMarker);
    sink_.put(record.writes);
  }
  void add_writes(std::span<const std::uint8_t> writes) { sink_.put(writes); }

 private:
  static constexpr std::uint8_t kEndOfFrame = psg_codes::kEndOfFrame;
  // Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
  static constexpr std::array<std::uint8_t, 2> kLoopMarker = psg_codes::kLoopMarker;

  OutputSink& sink_;
  std::int32_t last_frame_ = -1;  // -1 before the first frame
};

// Both chips' encoders, fed by the slicer frame by frame.
class StreamEncoders final : public FrameConsumer {
 public:
  StreamEncoders(OutputSink& chip0, OutputSink& chip1) : encoders_{StreamEncoder(chip0), StreamEncoder(chip1)} {}

  void take_frame(std::size_t chip, const FrameRecord& record) override { encoders_[chip].add_frame(record); }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    encoders_[chip].add_writes(writes);
  }

 private:
  std::array<StreamEncoder, 2> encoders_;
};

// What each chip's stream holds, and what the plain stream would have held
// (the same for a plain stream), in bytes after the preamble.
struct StreamSizes {
  std::array<std::uint64_t, 2> written{};
  std::array<std::uint64_t, 2> plain{};
};

// The second walk and the encoding in one: slices the loaded, estimated input
// in the state's mode and streams each chip's frames into its sink (chip 1 is
// encoded in every run, also in single-chip mode), retuned when an SSG or a
// target clock asks for it (counts then tells what the retuning did). The sinks hold the last
// bytes until they are flushed. Returns where the slicing walk stopped.
vgm::WalkStop encode_streams(const ConversionState& state, OutputSink& chip0, OutputSink& chip1,
                             RetuneCounts* counts = nullptr, StreamSizes* sizes = nullptr);

// The same walk into the compact encoders (compact_streams.cpp), which
// encode_streams chooses for options.psg_encoding.
vgm::WalkStop encode_compact_streams(const ConversionState& state, OutputSink& chip0, OutputSink& chip1,
                                     RetuneCounts* counts, StreamSizes* sizes);
