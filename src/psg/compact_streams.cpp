// The second walk into the compact encoders, in a unit of its own, so that
// the default walk's encoding stays inlined as it was in encoder.cpp.
#include "psg/compact_encoder.h"
#include "psg/encoder.h"
#include "psg/frame_chain.h"

vgm::WalkStop encode_compact_streams(const ConversionState& state, OutputSink& chip0, OutputSink& chip1,
                                     RetuneCounts* counts, StreamSizes* sizes) {
  CompactEncoders encoders(chip0, chip1);
  const vgm::WalkStop stop = slice_retuned_into(state, encoders, counts);
  encoders.finish();  // the frame each encoder holds back
  if (sizes != nullptr) {
    for (std::size_t chip = 0; chip < 2; ++chip) {
      sizes->written[chip] = encoders.chip(chip).written_bytes();
      sizes->plain[chip] = encoders.chip(chip).plain_bytes();
    }
  }
  return stop;
}
