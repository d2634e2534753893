#include "slicer/slicer.h"

#include "slicer/slicing_walk.h"

vgm::WalkStop slice_frames(const ConversionState& state, FrameConsumer& consumer) {
  return slice_into(state, consumer);
}
