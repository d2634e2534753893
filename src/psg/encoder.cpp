#include "psg/encoder.h"

int encode_streams(const ConversionState& state, PsgSink& chip0, PsgSink& chip1) {
  StreamEncoders encoders(chip0, chip1);
  return slice_frames(state, encoders);
}
