#pragma once

#include <cstdint>

namespace ay {

// The envelope's level sequence. One ramp is 16 steps (levels 15..0 or 0..15);
// each shape is a first ramp and what follows it: a hold at 0 or 15, or a
// second ramp, after which the two ramps alternate for ever. Time is counted
// in steps; the chip decides how long a step lasts (16 EP clock cycles).
class Envelope {
 public:
  static constexpr int kStepsPerRamp = 16;

  void restart(std::uint8_t shape);    // R13's low four bits
  void step() { advance(1); }
  void advance(std::uint64_t steps);   // exactly as `steps` calls of step()
  int level() const { return level_; }  // 0..15
  bool holding() const { return holding_; }

 private:
  void update_level();

  std::uint8_t shape_ = 0;
  std::uint8_t segment_ = 0;  // 0: the first ramp; 1: the one after it
  std::uint8_t position_ = 0; // steps into the current ramp, 0..15
  bool holding_ = true;       // until the first R13 write: level 0, not moving
  std::uint8_t level_ = 0;
};

}  // namespace ay
