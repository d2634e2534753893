/*
 * Turns a shape number and a count of steps into a level by arithmetic, so a long advance costs no
 * more than a single step. restart() selects a row of the shape table and begins its first ramp;
 * advance() moves the segment and position, from which update_level() derives the level. Once a
 * hold is reached, only restart() sets the level moving again.
 */
#include "ay/envelope.h"

#include <array>

namespace ay {

namespace {

enum class Ramp : std::uint8_t { fall, rise, hold_low, hold_high };

struct Shape {
  Ramp first;
  Ramp then;  // a hold ends the shape; a ramp alternates with `first` for ever
};

// R13 & 0x0F -> shape. Bits: CONTINUE 8, ATTACK 4, ALTERNATE 2, HOLD 1.
constexpr std::array<Shape, 16> kShapes{{
    {Ramp::fall, Ramp::hold_low},   // 0  \___
    {Ramp::fall, Ramp::hold_low},   // 1  \___
    {Ramp::fall, Ramp::hold_low},   // 2  \___
    {Ramp::fall, Ramp::hold_low},   // 3  \___
    {Ramp::rise, Ramp::hold_low},   // 4  /___
    {Ramp::rise, Ramp::hold_low},   // 5  /___
    {Ramp::rise, Ramp::hold_low},   // 6  /___
    {Ramp::rise, Ramp::hold_low},   // 7  /___
    {Ramp::fall, Ramp::fall},       // 8  \\\\ saw down
    {Ramp::fall, Ramp::hold_low},   // 9  \___
    {Ramp::fall, Ramp::rise},       // 10 \/\/ triangle from the top
    {Ramp::fall, Ramp::hold_high},  // 11 \```
    {Ramp::rise, Ramp::rise},       // 12 //// saw up
    {Ramp::rise, Ramp::hold_high},  // 13 /```
    {Ramp::rise, Ramp::fall},       // 14 /\/\ triangle from the bottom
    {Ramp::rise, Ramp::hold_low},   // 15 /___
}};

bool is_hold(Ramp ramp) { return ramp == Ramp::hold_low || ramp == Ramp::hold_high; }

Ramp current_ramp(const Shape& shape, int segment) { return segment == 0 ? shape.first : shape.then; }

}  // namespace

// Any count other than 32 falls back to the AY's 16.
Envelope::Envelope(int steps_per_ramp)
    : steps_per_ramp_(static_cast<std::uint8_t>(steps_per_ramp == kYmStepsPerRamp ? kYmStepsPerRamp : kAyStepsPerRamp)) {}

void Envelope::restart(std::uint8_t shape) {
  shape_ = shape & 0x0F;
  segment_ = 0;
  position_ = 0;
  holding_ = false;
  update_level();
}

bool Envelope::loops() const { return !holding_ && !is_hold(kShapes[shape_].then); }

void Envelope::advance(std::uint64_t steps) {
  if (holding_) return;
  const Shape& shape = kShapes[shape_];
  const std::uint64_t total = position_ + steps;
  const std::uint64_t ramps_done = total / steps_per_ramp_;
  if (ramps_done == 0) {
    position_ = static_cast<std::uint8_t>(total);
  } else if (is_hold(shape.then)) {
    // The hold begins one step after the ramp's last level: on the AY, shape 13 reaches 15 after
    // 15 steps and holds from the 16th. Segment and position stay stale until restart() resets
    // them.
    holding_ = true;
    level_ = static_cast<std::uint8_t>(shape.then == Ramp::hold_high ? top() : 0);
    return;
  } else {
    // Looping shapes: the ramps alternate between the two segments.
    segment_ = static_cast<std::uint8_t>((segment_ + ramps_done) & 1);
    // Shape 10 on the AY, at position 14 of its fall and advanced by 5: total 19, one ramp done,
    // so position 3 of the rise, level 3.
    position_ = static_cast<std::uint8_t>(total % steps_per_ramp_);
  }
  update_level();
}

void Envelope::update_level() {
  // The current ramp is never a hold here, since a shape ending in one stays in segment 0; not
  // rising therefore means falling.
  const bool rising = current_ramp(kShapes[shape_], segment_) == Ramp::rise;
  level_ = static_cast<std::uint8_t>(rising ? position_ : top() - position_);
}

}  // namespace ay
