#include "psg/encoder.h"

#include "slicer/slicing_walk.h"

vgm::WalkStop encode_streams(const ConversionState& state, PsgSink& chip0, PsgSink& chip1) {
  StreamEncoders encoders(chip0, chip1);
  return slice_into(state, encoders);
}
