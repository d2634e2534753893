#pragma once
// How far the PSG's time lies from the log's: measured on the slicing walk
// itself, write by write, for the mode the conversion slices in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/conversion_state.h"

// A frame's writes are played at its start: frame n at n * frame_period
// samples. A write's landing is that time less the write's time in the log:
// below 0 it sounds early, above 0 late.
struct ChipTiming {
  std::uint64_t writes = 0;  // the chip's writes in the log that the walk met
  std::uint64_t kept = 0;    // of them, those in the PSG
  double earliest = 0.0;     // samples: the lowest landing of a kept write
  double latest = 0.0;       // samples: the highest
  std::int64_t frames = 0;   // frames the PSG plays: its last frame's index + 1, 0 without frames

  std::uint64_t missing() const { return writes - kept; }
};

struct TimingFigures {
  double frame_period = 0.0;     // samples per frame the PSG is played at
  std::uint64_t log_samples = 0;  // the log's length: the waits the walk met
  std::array<ChipTiming, 2> chips;

  // Samples by which the chip's PSG lasts longer than the log (below 0: shorter).
  double length_difference(std::size_t chip) const {
    return static_cast<double>(chips[chip].frames) * frame_period - static_cast<double>(log_samples);
  }
};

// Where each chip's kept writes landed over the length of the log, for a
// picture: the log's first log_samples split into columns, each with the
// lowest and highest landing (samples) of the writes logged in it; a column
// without a kept write holds NaN. Writes past log_samples go to the last column.
struct LandingProfile {
  std::uint64_t log_samples = 0;
  std::size_t columns = 0;
  std::array<std::vector<double>, 2> lowest;
  std::array<std::vector<double>, 2> highest;
};

// Runs the slicing walk of the state's mode (options.mode) at its
// frame_period, which the estimate or the rate asked for has set, and
// measures every write against its frame. Writes nothing.
TimingFigures measure_timing(const ConversionState& state);
// The same, filling the profile's columns (log_samples and columns set by the caller).
TimingFigures measure_timing(const ConversionState& state, LandingProfile& profile);
