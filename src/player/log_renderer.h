#pragma once
// Plays a log's register writes, each at the output sample nearest its own
// time, through the chips and the output stage the PSG files play through
// (ChipBank): the same chip, pin 26, clock and level, so that switching from
// the PSG files to the log they were made from changes the timing alone. The
// log plays once, to its length, loop or not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "player/renderer.h"

namespace player {

struct TimedWrite {
  std::uint64_t time;  // samples at 44100 Hz from the start of the log
  std::uint8_t chip;   // 0 or 1
  std::uint8_t reg;
  std::uint8_t value;
};

class LogRenderer {
 public:
  // writes in the order of their times; length in samples at 44100 Hz;
  // chips 1 or 2. The settings' frame rate and repeat play no part.
  LogRenderer(std::vector<TimedWrite> writes, std::uint64_t length, std::size_t chips, const RenderSettings& settings);

  // The next render starts at this moment, with every write before it given
  // to fresh chips at its own time: an envelope that has ended stays ended.
  void seek(double seconds);
  // Fills interleaved stereo (left,right) and returns the sample frames
  // written: fewer than asked only at the end of the log.
  std::size_t render(std::span<std::int16_t> interleaved_stereo);
  double position_seconds() const;

 private:
  std::uint64_t output_sample(std::uint64_t log_time) const;
  void apply_writes_due();

  std::vector<TimedWrite> writes_;
  RenderSettings settings_;
  ChipBank bank_;
  std::uint64_t end_;           // output samples of the whole log
  std::uint64_t position_ = 0;  // output samples played
  std::size_t next_ = 0;        // the first write not yet given to its chip
};

}  // namespace player
