#pragma once
// The SSG's translator (vgm/source_kinds.h): a walk over the SSG writes of
// an OPN chip instead of the AY-3-8910 writes. Wraps a walk's handler, and
// hands it each SSG write as an AY write (register byte: bit 7 the chip), and
// each change of an SSG's clock by its prescaler as an event. The 0xA0
// writes are skipped as another chip's. Walks reach it through walk_source
// (vgm/walk_source.h).

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "core/conversion_state.h"
#include "vgm/any_source.h"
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
    written_.each_period(chip, put);
  }

  std::array<std::uint8_t, 2> chip_opcodes() const { return opcodes_; }
  std::uint8_t chip_registers() const { return registers_; }
  bool chip_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    written_.write(register_byte >> 7U, register_byte & 0x0FU, value);
    return true;
  }
  static bool chip_other_register(std::uint64_t /*pos*/, const std::uint8_t* /*command*/) { return true; }
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::array<std::uint8_t, 2> opcodes_;
  std::uint8_t registers_;
  std::uint64_t walked_to_;
  WrittenRegisters written_;
};

// A walk over the SSG's writes in place of the AY writes. A prescaler write
// once the music has started changes the chip's clock: it goes along among
// the writes as a write of the prescaler's new select bits to kClockChange
// (core/conversion_state.h), whose clock the state holds (FoundSource::clocks);
// the handler is told first, when it asks, by clock_change(chip, select,
// periods), periods telling the period registers of each chip as the log has
// written them up to the change (each_period(chip, put)). Prescaler writes
// before the music set the clock it starts at, found before the walk.
template <typename Inner>
class SsgWrites {
 public:
  SsgWrites(Inner& inner, const ConversionState& state)
      : inner_(inner),
        opcodes_(state.ssg.opcodes),
        registers_(state.ssg.registers),
        prescaler_(has_prescaler(state.ssg.kind)),
        music_start_(state.ssg.music_start),
        selects_(state.ssg.start_select),
        registers_so_far_(std::span<const std::uint8_t>(state.file_bytes), state.ssg, state.data_pos) {}

  // For a walk that starts past the start of the music: the chip's select
  // bits where it starts.
  void set_select(std::size_t chip, std::uint8_t select) { selects_[chip] = select; }

  std::array<std::uint8_t, 2> chip_opcodes() const { return opcodes_; }
  std::uint8_t chip_registers() const { return registers_; }
  bool chip_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) {
    if constexpr (requires { inner_.ay_write(pos, register_byte, value); }) {
      return inner_.ay_write(pos, register_byte, value);
    }
    return true;
  }
  bool chip_other_register(std::uint64_t pos, const std::uint8_t* command) {
    if constexpr (!requires { inner_.ay_write(pos, command[1], command[2]); }) return true;  // writes not taken
    const std::uint8_t reg = command[1];
    if (!prescaler_ || !is_prescaler_register(reg) || pos < music_start_) return true;
    return pass_clock_change(pos, command[0] == opcodes_[1] ? 1 : 0, reg);
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) { return inner_.wait(pos, opcode, samples); }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) {
    if constexpr (requires { inner_.short_wait(pos, samples); }) return inner_.short_wait(pos, samples);
    return true;
  }

 private:
  // The registers as written up to a prescaler write, read from the input
  // only when the handler asks.
  class PeriodsAt {
   public:
    PeriodsAt(SsgRegisters& registers, std::uint64_t pos) : registers_(registers), pos_(pos) {}
    template <typename Put>
    void each_period(std::size_t chip, Put put) const {
      registers_.catch_up(pos_);
      registers_.each_period(chip, put);
    }

   private:
    SsgRegisters& registers_;
    std::uint64_t pos_;
  };

  [[gnu::noinline]] bool pass_clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t reg) {
    const std::uint8_t select = select_after(selects_[chip], reg);
    selects_[chip] = select;
    if constexpr (requires { inner_.clock_change(chip, select, std::declval<const PeriodsAt&>()); }) {
      inner_.clock_change(chip, select, PeriodsAt(registers_so_far_, pos));
    }
    return chip_write(pos, static_cast<std::uint8_t>(chip << 7U | kClockChange), select);
  }

  Inner& inner_;
  std::array<std::uint8_t, 2> opcodes_;
  std::uint8_t registers_;
  bool prescaler_;
  std::uint64_t music_start_;
  std::array<std::uint8_t, 2> selects_;
  SsgRegisters registers_so_far_;
};

}  // namespace vgm
