// The second walk and the encoding in one, for every mode.
#include "psg/encoder.h"

#include "psg/frame_chain.h"

// Compiled apart (encoder_keeping_time.cpp): see there.
extern template vgm::WalkStop slice_by_rule<keeping_time::TimeKeepingSlicer>(const ConversionState&, StreamEncoders&);
extern template vgm::WalkStop slice_by_rule<keeping_time::TimeKeepingSlicer>(const ConversionState&,
                                                                            Retuner<StreamEncoders>&);

vgm::WalkStop encode_streams(const ConversionState& state, OutputSink& chip0, OutputSink& chip1, RetuneCounts* counts,
                             StreamSizes* sizes) {
  // The encoders of the PSG stream: the one place to choose another encoding.
  if (state.options.psg_encoding == PsgEncoding::compact) return encode_compact_streams(state, chip0, chip1, counts, sizes);
  StreamEncoders encoders(chip0, chip1);
  return slice_retuned_into(state, encoders, counts);
}
