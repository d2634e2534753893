// The slicing walk behind FrameConsumer's interface, one instantiation of
// every boundary rule for callers that need no other.
#include "slicer/frame_consumer.h"

#include "slicer/mode_rules.h"

vgm::WalkStop slice_frames(const ConversionState& state, FrameConsumer& consumer) {
  return slice_into(state, consumer);
}
