#pragma once
// A walk over the SSG writes of an OPN chip instead of the AY-3-8910 writes:
// wraps a walk's handler, and hands it each SSG write as an AY write (register
// byte: bit 7 the chip). The 0xA0 writes are left out. Decided once per file
// (SsgSource), so that the walk over AY writes stays as it is.

#include <array>
#include <cstdint>

#include "driver/conversion_state.h"
#include "vgm/ssg.h"

namespace vgm {

template <typename Inner>
class SsgWrites {
 public:
  SsgWrites(Inner& inner, const SsgSource& source)
      : inner_(inner),
        opcodes_(source.opcodes),
        registers_(source.registers),
        prescaler_(has_prescaler(source.kind)),
        music_start_(source.music_start) {}

  static bool ay_write(std::uint64_t /*pos*/, std::uint8_t /*register_byte*/, std::uint8_t /*value*/) {
    return true;
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) { return inner_.wait(pos, opcode, samples); }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) {
    if constexpr (requires { inner_.short_wait(pos, samples); }) return inner_.short_wait(pos, samples);
    return true;
  }
  // A prescaler write once the music has started goes along as a write to
  // its address, so that the periods after it can be retuned; those before
  // set the clock the music starts at, found before the walk.
  bool other_chip(std::uint64_t pos, const std::uint8_t* command) {
    const std::uint8_t opcode = command[0];
    if (opcode != opcodes_[0] && opcode != opcodes_[1]) return true;
    const std::uint8_t reg = command[1];
    const bool kept = reg < registers_ || (prescaler_ && is_prescaler_register(reg) && pos >= music_start_);
    if (!kept) return true;
    const auto chip_bit = static_cast<std::uint8_t>(opcode == opcodes_[1] ? 0x80U : 0U);
    return inner_.ay_write(pos, static_cast<std::uint8_t>(chip_bit | reg), command[2]);
  }
  void pass_loop_point() { inner_.pass_loop_point(); }

 private:
  Inner& inner_;
  std::array<std::uint8_t, 2> opcodes_;
  std::uint8_t registers_;
  bool prescaler_;
  std::uint64_t music_start_;
};

}  // namespace vgm
