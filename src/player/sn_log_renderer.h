#pragma once
// Plays a log's SN76489 writes, each at the output sample nearest its own
// time, through our SN76489 (sn76489/chip.h), at the level the PSG files made
// from it play at on the AY (ChipBank), so that switching from the PSG files
// to the log changes the chip alone. The log plays once, to its length, loop
// or not, as the AY's log does (log_renderer.h).
//
// Left out: the phases of the counters and of the noise after a seek (the
// writes before it go to fresh chips with no time between them); the mutes
// of the AY's channels, which name no SN76489 voice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "player/renderer.h"
#include "sn76489/chip.h"

namespace player {

struct SnTimedWrite {
  std::uint64_t time;  // samples at 44100 Hz from the start of the log
  std::uint8_t chip;   // 0 or 1
  bool stereo;         // the Game Gear's stereo byte, else a latch/data byte
  std::uint8_t byte;
};

class SnLogRenderer {
 public:
  // writes in the order of their times; length in samples at 44100 Hz;
  // chips: 1 or 2 SN76489s, as the header gives them (their clocks as the
  // counters see them); psg_chips: the PSG files made from the log, 1 or 2,
  // whose playback sets the level. Of the settings the audio rate and the
  // stereo count: stereo plays the Game Gear's sides, mono folds them.
  SnLogRenderer(std::vector<SnTimedWrite> writes, std::uint64_t length, std::vector<sn76489::ChipSettings> chips,
                std::size_t psg_chips, const RenderSettings& settings);

  void seek(double seconds);  // the next render starts at this moment
  // Fills interleaved stereo (left,right) and returns the sample frames
  // written: fewer than asked only at the end of the log.
  std::size_t render(std::span<std::int16_t> interleaved_stereo);
  double position_seconds() const;

 private:
  std::uint64_t output_sample(std::uint64_t log_time) const;
  void reset_chips();
  void give(const SnTimedWrite& write);
  void apply_writes_due();
  void mix(std::span<std::int16_t> interleaved_stereo);

  std::vector<SnTimedWrite> writes_;
  std::vector<sn76489::ChipSettings> chip_settings_;
  RenderSettings settings_;
  std::vector<sn76489::Chip> chips_;
  float gain_;
  sn76489::Fold fold_;
  std::vector<float> mix_;
  std::uint64_t end_;           // output samples of the whole log
  std::uint64_t position_ = 0;  // output samples played
  std::size_t next_ = 0;        // the first write not yet given to its chip
};

}  // namespace player
