#pragma once

#include "driver/conversion_state.h"

// Turns each chip's frame records into the PSG stream that follows the file's
// preamble, in chip_streams; both chips are encoded in every run.
void encode_streams(ConversionState& state);
