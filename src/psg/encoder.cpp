// The second walk and the encoding in one, for every mode.
#include "psg/encoder.h"

#include "psg/frame_chain.h"

vgm::WalkStop encode_streams(const ConversionState& state, PsgSink& chip0, PsgSink& chip1, RetuneCounts* counts) {
  // The encoders of the PSG stream: the one place to choose another encoding.
  StreamEncoders encoders(chip0, chip1);
  return slice_retuned_into(state, encoders, counts);
}
