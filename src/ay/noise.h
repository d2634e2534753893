#pragma once

#include <bit>
#include <cstdint>

namespace ay {

// The noise generator's 17-bit linear feedback shift register: each shift
// moves the register right and feeds bit 0 XOR bit 3 into bit 16; the output
// is bit 0. Its sequence repeats after 2^17 - 1 shifts.
class NoiseRegister {
 public:
  static constexpr std::uint32_t kPeriod = (1u << 17) - 1;

  void shift() { state_ = (state_ >> 1) | (((state_ ^ (state_ >> 3)) & 1u) << 16); }
  // Exactly as `shifts` calls of shift(), in at most 17 steps of table lookups.
  void advance(std::uint64_t shifts);
  bool output() const { return (state_ & 1u) != 0; }
  // The shifts until the output changes, 1 to 16 (16 also when it would not
  // change within them): the next 16 outputs are bits 1 to 16 of the state.
  unsigned shifts_until_change() const {
    const std::uint32_t differing = ((state_ ^ (output() ? 0x1FFFFu : 0u)) >> 1) & 0xFFFFu;
    return differing ? static_cast<unsigned>(std::countr_zero(differing)) + 1 : 16;
  }
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;  // any state but 0
};

}  // namespace ay
