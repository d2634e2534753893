#pragma once
// The consumers a conversion's frames go through on their way to the last
// one (the encoders, or a check of them): the retuning first when some period
// may change. Chosen here once for every caller, over the slicing walk of the
// state's mode (slicer/mode_rules.h).

#include "psg/retune.h"
#include "slicer/mode_rules.h"

// The slicing walk of the state's mode into last, through the retuning when
// an SSG or a target clock asks for it (counts then tells what the retuning
// did). Returns where the walk stopped.
template <FrameSink Last>
vgm::WalkStop slice_retuned_into(const ConversionState& state, Last& last, RetuneCounts* counts = nullptr) {
  if (!needs_retuning(state)) return slice_into(state, last);
  Retuner<Last> retuner(state, last);
  const vgm::WalkStop stop = slice_into(state, retuner);
  if (counts != nullptr) *counts = retuner.counts();
  return stop;
}
