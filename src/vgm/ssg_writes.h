#pragma once
// A walk over the SSG writes of an OPN chip instead of the AY-3-8910 writes:
// wraps a walk's handler, and hands it each SSG write as an AY write (register
// byte: bit 7 the chip). The 0xA0 writes are skipped as another chip's.
// Decided once per file (SsgSource), so that the walk over AY writes stays as
// it is.

#include <array>
#include <cstdint>
#include <span>

#include "core/conversion_state.h"
#include "vgm/commands.h"
#include "vgm/ssg.h"

namespace vgm {

// The registers of both SSGs as the log has written them up to a position,
// brought up to date a stretch at a time.
class SsgRegisters {
 public:
  SsgRegisters(std::span<const std::uint8_t> bytes, const SsgSource& source, std::uint64_t from)
      : bytes_(bytes), opcodes_(source.opcodes), registers_(source.registers), walked_to_(from) {}

  // The writes from where it stood up to pos, which the walk has passed
  // already. Only --ssg walks an SSG's writes, and it reads every command.
  void catch_up(std::uint64_t pos) {
    walk_commands<CommandSet::whole>(bytes_, walked_to_, pos, *this);
    walked_to_ = pos;
  }
  // Calls put(register, value) for each period register of chip written so far.
  template <typename Put>
  void each_period(std::size_t chip, Put put) const {
    constexpr std::array<std::uint8_t, 9> kPeriodRegisters{0, 1, 2, 3, 4, 5, 6, 11, 12};  // tone, noise, envelope
    for (const std::uint8_t reg : kPeriodRegisters) {
      if ((written_[chip] & 1U << reg) != 0) put(reg, values_[chip][reg]);
    }
  }

  std::array<std::uint8_t, 2> ssg_opcodes() const { return opcodes_; }
  std::uint8_t ssg_registers() const { return registers_; }
  bool ssg_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    const std::size_t chip = register_byte >> 7U;
    const std::size_t reg = register_byte & 0x0FU;
    values_[chip][reg] = value;
    written_[chip] |= 1U << reg;
    return true;
  }
  static bool ssg_other_register(std::uint64_t /*pos*/, const std::uint8_t* /*command*/) { return true; }
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::array<std::uint8_t, 2> opcodes_;
  std::uint8_t registers_;
  std::uint64_t walked_to_;
  std::array<std::array<std::uint8_t, 16>, 2> values_{};
  std::array<unsigned, 2> written_{};  // bit per register
};

// Register bytes that restate a register's value as the log last wrote it,
// with kRestated added, for the retuning alone.
inline constexpr std::uint8_t kRestated = 0x40;

// A prescaler write once the music has started goes along as a write to its
// address, after the period registers of its chip written so far, restated
// (kRestated), so that the retuning can write them again for the new clock
// without following every write of the log; the handler is told first
// (clock_change()), when it asks. Prescaler writes before the music set the
// clock it starts at, found before the walk.
template <typename Inner>
class SsgWrites {
 public:
  // bytes: the whole input, for the registers' values at a prescaler write;
  // empty for a walk that needs none (the walk's second look at a long frame).
  SsgWrites(Inner& inner, const SsgSource& source, std::span<const std::uint8_t> bytes, std::uint64_t data_pos)
      : inner_(inner),
        opcodes_(source.opcodes),
        registers_(source.registers),
        prescaler_(has_prescaler(source.kind)),
        music_start_(source.music_start),
        restates_(!bytes.empty()),
        registers_so_far_(bytes, source, data_pos) {}

  std::array<std::uint8_t, 2> ssg_opcodes() const { return opcodes_; }
  std::uint8_t ssg_registers() const { return registers_; }
  bool ssg_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    if constexpr (requires { inner_.ay_write(pos, register_byte, value); }) {
      return inner_.ay_write(pos, register_byte, value);
    }
    return true;
  }
  bool ssg_other_register(std::uint64_t pos, const std::uint8_t* command) {
    if constexpr (!requires { inner_.ay_write(pos, command[1], command[2]); }) return true;  // writes not taken
    const std::uint8_t reg = command[1];
    if (!prescaler_ || !is_prescaler_register(reg) || pos < music_start_) return true;
    return pass_prescaler_write(pos, command[0] == opcodes_[1] ? 1 : 0, reg, command[2]);
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) { return inner_.wait(pos, opcode, samples); }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) {
    if constexpr (requires { inner_.short_wait(pos, samples); }) return inner_.short_wait(pos, samples);
    return true;
  }
  void pass_loop_point() { inner_.pass_loop_point(); }

 private:
  [[gnu::noinline]] bool pass_prescaler_write(std::uint64_t pos, std::size_t chip, std::uint8_t reg,
                                              std::uint8_t value) {
    if constexpr (requires { inner_.clock_change(); }) inner_.clock_change();
    const auto chip_bit = static_cast<std::uint8_t>(chip << 7U);
    bool go_on = true;
    if (restates_) {
      registers_so_far_.catch_up(pos);
      registers_so_far_.each_period(chip, [&](std::uint8_t period_register, std::uint8_t written) {
        go_on = ssg_write(pos, static_cast<std::uint8_t>(chip_bit | kRestated | period_register), written) && go_on;
      });
    }
    return ssg_write(pos, static_cast<std::uint8_t>(chip_bit | reg), value) && go_on;
  }

  Inner& inner_;
  std::array<std::uint8_t, 2> opcodes_;
  std::uint8_t registers_;
  bool prescaler_;
  std::uint64_t music_start_;
  bool restates_;
  SsgRegisters registers_so_far_;
};

}  // namespace vgm
