#pragma once
// The walk of a source outside the kinds compiled into every walk
// (Translation::any in vgm/source_kinds.h): its translator walks the
// commands and hands the walk's handler, behind an interface, each write as
// an AY write (register byte: bit 7 the chip), each wait, and each change
// of a chip's clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "vgm/commands.h"

namespace vgm {

// Each chip's registers 0x00-0x0F as the log has written them so far, for a
// clock change: the retuning writes their periods again.
class WrittenRegisters {
 public:
  void write(std::size_t chip, std::size_t reg, std::uint8_t value) {
    values_[chip][reg & 0x0FU] = value;
    written_[chip] |= 1U << (reg & 0x0FU);
  }
  // Calls put(register, value) for each period register of chip written so far.
  template <typename Put>
  void each_period(std::size_t chip, Put put) const {
    constexpr std::array<std::uint8_t, 9> kPeriodRegisters{0, 1, 2, 3, 4, 5, 6, 11, 12};  // tone, noise, envelope
    for (const std::uint8_t reg : kPeriodRegisters) {
      if ((written_[chip] & 1U << reg) != 0) put(reg, values_[chip][reg]);
    }
  }

 private:
  std::array<std::array<std::uint8_t, 16>, 2> values_{};
  std::array<unsigned, 2> written_{};  // bit per register
};

// What a translator hands over, in the order of the log; each call but
// clock_change returns false to stop the walk.
class SourceHandler {
 public:
  // False for a walk that looks at the waits alone (the first walk).
  virtual bool takes_writes() const = 0;
  virtual bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) = 0;
  virtual bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) = 0;
  virtual bool short_wait(std::uint64_t pos, std::uint32_t samples) = 0;
  // The chip's clock becomes state.source.clocks[clock] at pos, among its
  // writes there; registers: as the log has written them up to pos.
  virtual void clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t clock,
                            const WrittenRegisters& registers) = 0;

 protected:
  ~SourceHandler() = default;
};

// A source's walk over [from, to), which may be walked in parts (split at
// the loop point), the translator keeping what it knows between them.
class SourceTranslator {
 public:
  virtual ~SourceTranslator() = default;
  // For a walk that starts in the middle of the music: the chip's clock there.
  virtual void resume(std::size_t chip, std::uint8_t clock) = 0;
  virtual WalkStop walk(CommandSet set, std::uint64_t from, std::uint64_t to) = 0;
};

// A walk's handler behind SourceHandler: what the handler does not take is
// passed over.
template <typename Handler>
class ErasedHandler final : public SourceHandler {
 public:
  explicit ErasedHandler(Handler& handler) : handler_(handler) {}

  bool takes_writes() const override { return requires(std::uint64_t p, std::uint8_t b) { handler_.ay_write(p, b, b); }; }
  bool ay_write(std::uint64_t pos, std::uint8_t register_byte, std::uint8_t value) override {
    if constexpr (requires { handler_.ay_write(pos, register_byte, value); }) {
      return handler_.ay_write(pos, register_byte, value);
    }
    return true;
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) override {
    return handler_.wait(pos, opcode, samples);
  }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) override {
    if constexpr (requires { handler_.short_wait(pos, samples); }) return handler_.short_wait(pos, samples);
    return true;
  }
  void clock_change(std::uint64_t pos, std::size_t chip, std::uint8_t clock,
                    const WrittenRegisters& registers) override {
    if constexpr (requires { handler_.clock_change(pos, chip, clock, registers); }) {
      handler_.clock_change(pos, chip, clock, registers);
    }
  }

 private:
  Handler& handler_;
};

}  // namespace vgm
