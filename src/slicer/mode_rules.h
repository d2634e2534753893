#pragma once
// The one place where the mode chooses the slicing walk's boundary rule.
// A new mode is a row in core/modes.h, a new rule (a walk handler on
// frame_toolkit.h) and a case in with_mode_rule.

#include "slicer/time_keeping_rule.h"
#include "slicer/wait_by_wait_rule.h"

// A boundary rule, as a type to pass to a generic lambda.
template <template <typename> class Rule>
struct RuleOf {};

// Calls use(RuleOf<Rule>{}) with the boundary rule of the state's mode and
// returns what it returns: for use in
// [&]<template <typename> class Rule>(RuleOf<Rule>) { ... Rule<Consumer> ... }.
template <typename Use>
decltype(auto) with_mode_rule(const ConversionState& state, Use use) {
  switch (state.options.mode) {
    case SlicingMode::keep_time: return use(RuleOf<keeping_time::TimeKeepingSlicer>{});
    case SlicingMode::wait_by_wait: break;
  }
  return use(RuleOf<slicing::WaitByWaitSlicer>{});
}

// The walk of one boundary rule into consumer.
template <template <typename> class Rule, FrameSink Consumer>
vgm::WalkStop slice_by_rule(const ConversionState& state, Consumer& consumer) {
  Rule<Consumer> slicer(state, consumer);
  return slicing::walk_and_finish(state, slicer, slicer);
}

// The slicing walk of the state's mode (slice_frames in frame_consumer.h)
// into consumer, a FrameConsumer or a final class derived from it, whose
// calls then need no virtual dispatch. Returns where the walk stopped.
template <FrameSink Consumer>
vgm::WalkStop slice_into(const ConversionState& state, Consumer& consumer) {
  return with_mode_rule(state, [&]<template <typename> class Rule>(RuleOf<Rule>) {
    return slice_by_rule<Rule>(state, consumer);
  });
}
