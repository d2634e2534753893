#include "psg/encoder.h"

#include "slicer/slicing_walk.h"

vgm::WalkStop encode_streams(const ConversionState& state, PsgSink& chip0, PsgSink& chip1, RetuneCounts* counts) {
  StreamEncoders encoders(chip0, chip1);
  if (!needs_retuning(state)) return slice_into(state, encoders);
  Retuner<StreamEncoders> retuner(state, encoders);
  const vgm::WalkStop stop = slice_into(state, retuner);
  if (counts != nullptr) *counts = retuner.counts();
  return stop;
}
