// The walk that keeps time into the encoders, compiled apart from the
// default's (encoder.cpp): in one unit, the compiler stops inlining the
// encoding of a frame into both walks, and the 10 MB bench file takes
// 10 million more instructions by default and 12 million more keeping time
// (callgrind).
#include "psg/encoder.h"
#include "psg/frame_chain.h"

template vgm::WalkStop slice_by_rule<keeping_time::TimeKeepingSlicer>(const ConversionState&, StreamEncoders&);
template vgm::WalkStop slice_by_rule<keeping_time::TimeKeepingSlicer>(const ConversionState&, Retuner<StreamEncoders>&);
