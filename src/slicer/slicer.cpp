/*
 * Both slicing walks run here on the plain FrameConsumer interface, so frames reach the consumer
 * through virtual calls.
 */
#include "slicer/slicer.h"

#include "slicer/slicing_walk.h"
#include "slicer/time_keeping_walk.h"

vgm::WalkStop slice_frames(const ConversionState& state, FrameConsumer& consumer) {
  return slice_into(state, consumer);
}

vgm::WalkStop slice_frames_keeping_time(const ConversionState& state, FrameConsumer& consumer) {
  return slice_keeping_time_into(state, consumer);
}
