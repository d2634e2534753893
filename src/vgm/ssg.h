#pragma once
// The SSG inside the OPN chips (YM2203, YM2608, YM2610/B): an AY-3-8910-
// compatible generator at registers 0x00-0x0F of the chip's first port.
// Where its writes are in a VGM file, and the clock an AY-3-8910 would need
// to play them at the same pitch.

#include <cstdint>

#include "core/conversion_state.h"

namespace vgm {

inline constexpr std::uint32_t kYm2203ClockField = 0x44;  // bits 0-29 Hz, bit 30 dual
inline constexpr std::uint32_t kYm2608ClockField = 0x48;  // bits 0-29 Hz, bit 30 dual
inline constexpr std::uint32_t kYm2610ClockField = 0x4C;  // bits 0-29 Hz, bit 30 dual, bit 31 YM2610B
inline constexpr std::uint32_t kYm2610bBit = 1U << 31;
inline constexpr std::uint32_t kFirstVersionWithOpn = 0x151;

// The prescaler of the YM2203 and YM2608 is set by writing an address alone
// to port 0, the data ignored: 0x2D sets select bit 1, 0x2E bit 0, 0x2F
// clears both. Reset leaves bit 1 set, as 0x2D does. 0x2D written while at
// FM 1/3 keeps 1/3, as VGM players and the chip's gate-level model have it
// (other emulations return to 1/6 there).
inline constexpr std::uint8_t kResetSelect = 2;
inline constexpr std::uint8_t kFirstPrescalerRegister = 0x2D;
inline constexpr std::uint8_t kLastPrescalerRegister = 0x2F;

constexpr bool is_prescaler_register(std::uint8_t reg) {
  return reg >= kFirstPrescalerRegister && reg <= kLastPrescalerRegister;
}

constexpr std::uint8_t select_after(std::uint8_t select, std::uint8_t prescaler_register) {
  switch (prescaler_register) {
    case 0x2D: return static_cast<std::uint8_t>(select | 2U);
    case 0x2E: return static_cast<std::uint8_t>(select | 1U);
    default: return 0;
  }
}

constexpr bool has_prescaler(OpnKind kind) { return kind == OpnKind::ym2203 || kind == OpnKind::ym2608; }

// The clock an AY-3-8910 needs to play the SSG at the same pitch, in Hz:
// after reset the chip's clock / 2 on the YM2203, / 4 on the YM2608 and
// YM2610. The SSG divides by 4, 2 or 1 as the select bits say (bits 01 as
// 00); the YM2203's SSG runs at twice the YM2608's at the same setting; the
// YM2610 has no prescaler.
double ssg_clock(OpnKind kind, std::uint32_t chip_clock, std::uint8_t select);

// "YM2203", "YM2608", "YM2610" or "YM2610B".
const char* ssg_chip_name(const ConversionState& state);

// The OPN chips the header declares (a clock that is not 0), as a set of
// bits 1 << OpnKind. Only version 1.51 and later headers have their clock
// fields, and only a field before the data counts.
unsigned declared_opn_chips(const ConversionState& state);

}  // namespace vgm

// After read_header: the first OPN chip the header declares, in the order
// YM2203, YM2608, YM2610, becomes the source of the writes converted
// (state.ssg), with its dual bit (state.dual) and the prescaler setting of
// each chip when the music starts, read from the commands before the first
// 0x61-0x63 wait that lets time pass. False, with nothing changed, when the header declares none.
bool select_ssg(ConversionState& state);

// A file whose header declares an OPN chip, that holds SSG writes of the
// first such chip, and no AY-3-8910 write: one --ssg converts.
bool holds_ssg_only(const ConversionState& state);
