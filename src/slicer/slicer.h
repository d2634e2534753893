#pragma once

#include "driver/conversion_state.h"

// Second walk over the commands: gathers each chip's AY writes into frames of
// frame_period samples in chip_frames, marking the frame of the loop point.
// Returns 1 when the walk stopped at an unrecognised opcode, else 0.
int slice_frames(ConversionState& state);
