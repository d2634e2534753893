#pragma once
// The one place where the options choose the slicing walk's boundary rule.
// A new mode is a new rule (a walk handler on frame_toolkit.h) and a line
// in with_mode_slicer.

#include "slicer/slicing_walk.h"
#include "slicer/time_keeping_walk.h"

// Calls use(slicer) with the slicer of the state's mode over consumer and
// returns what it returns: for a caller that walks the slicer through a
// handler of its own (slicer/timing_figures.cpp).
template <FrameSink Consumer, typename Use>
vgm::WalkStop with_mode_slicer(const ConversionState& state, Consumer& consumer, Use use) {
  if (state.options.keep_time) {
    keeping_time::TimeKeepingSlicer<Consumer> slicer(state, consumer);
    return use(slicer);
  }
  slicing::Slicer<Consumer> slicer(state, consumer);
  return use(slicer);
}

// The walk of one boundary rule into consumer.
template <template <typename> class Rule, FrameSink Consumer>
vgm::WalkStop slice_by_rule(const ConversionState& state, Consumer& consumer) {
  Rule<Consumer> slicer(state, consumer);
  return slicing::walk_and_finish(state, slicer, slicer);
}

// The slicing walk of the state's mode (slice_frames in slicer.h) into
// consumer, a FrameConsumer or a final class derived from it, whose calls
// then need no virtual dispatch. Returns where the walk stopped.
template <FrameSink Consumer>
vgm::WalkStop slice_into(const ConversionState& state, Consumer& consumer) {
  if (state.options.keep_time) return slice_by_rule<keeping_time::TimeKeepingSlicer>(state, consumer);
  return slice_by_rule<slicing::Slicer>(state, consumer);
}
