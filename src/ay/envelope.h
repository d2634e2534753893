#pragma once

#include <cstdint>

namespace ay {

// The envelope's level sequence. One ramp is 16 steps on the AY-3-8910
// (levels 15..0 or 0..15) and 32 on the YM2149 (31..0 or 0..31, its 5-bit
// code); each shape is a first ramp and what follows it: a hold at the
// bottom or the top, or a second ramp, after which the two ramps alternate
// for ever. Time is counted in steps; the chip decides how long a step lasts
// (16 EP clock cycles on the AY, 8 on the YM: a ramp lasts as long on both).
class Envelope {
 public:
  static constexpr int kAyStepsPerRamp = 16;
  static constexpr int kYmStepsPerRamp = 32;

  explicit Envelope(int steps_per_ramp = kAyStepsPerRamp);  // 16 or 32

  void restart(std::uint8_t shape);    // R13's low four bits
  void step() { advance(1); }
  void advance(std::uint64_t steps);   // exactly as `steps` calls of step()
  int level() const { return level_; }  // 0 .. steps per ramp - 1
  bool holding() const { return holding_; }
  bool loops() const;  // a shape that never holds, once restarted (8, 10, 12, 14)

 private:
  void update_level();
  int top() const { return steps_per_ramp_ - 1; }

  std::uint8_t steps_per_ramp_;
  std::uint8_t shape_ = 0;
  std::uint8_t segment_ = 0;  // 0: the first ramp; 1: the one after it
  std::uint8_t position_ = 0; // steps into the current ramp
  bool holding_ = true;       // until the first R13 write: level 0, not moving
  std::uint8_t level_ = 0;
};

}  // namespace ay
