// The SSG of the OPN chips as a source kind: which chip a file's SSG writes
// come from, the prescaler setting the music starts at, and the clocks an
// AY-3-8910 needs for each setting, put in the state before the walks.
#include "vgm/ssg.h"

#include <array>
#include <limits>

#include "vgm/commands.h"
#include "vgm/header.h"
#include "vgm/source_kinds.h"

namespace {

struct OpnChip {
  OpnKind kind;
  std::uint32_t clock_field;
  std::array<std::uint8_t, 2> opcodes;  // port 0 of chip 0 and of chip 1
  std::uint8_t registers;               // registers below this reach the SSG
};

// In the order the chips are looked for. The YM2610's registers 0x0E and
// 0x0F reach no SSG: it has no I/O ports.
constexpr std::array<OpnChip, 3> kOpnChips{{
    {OpnKind::ym2203, vgm::kYm2203ClockField, {0x55, 0xA5}, 0x10},
    {OpnKind::ym2608, vgm::kYm2608ClockField, {0x56, 0xA6}, 0x10},
    {OpnKind::ym2610, vgm::kYm2610ClockField, {0x58, 0xA8}, 0x0E},
}};

std::uint32_t clock_field(const ConversionState& state, const OpnChip& chip) {
  return vgm::read_u32le(state.header, chip.clock_field);
}

const OpnChip* first_declared(const ConversionState& state) {
  const unsigned declared = vgm::declared_opn_chips(state);
  for (const OpnChip& chip : kOpnChips) {
    if ((declared & 1U << static_cast<unsigned>(chip.kind)) != 0) return &chip;
  }
  return nullptr;
}

// The prescaler writes before the first wait that lets time pass and may
// close a frame (0x61, 0x62, 0x63) set the clock the music starts at; the
// walk stops at that wait. The short waits (0x70-0x7F) of a chip's set-up
// never make a frame on their own, so they do not start the music.
class StartFinder {
 public:
  explicit StartFinder(SsgSource& source) : source_(source) {}

  bool wait(std::uint64_t pos, std::uint8_t /*opcode*/, std::uint32_t samples) {
    if (samples == 0) return true;
    source_.music_start = pos;
    return false;
  }
  static bool short_wait(std::uint64_t /*pos*/, std::uint32_t /*samples*/) { return true; }
  bool other_chip(std::uint64_t /*pos*/, const std::uint8_t* command) {
    for (std::size_t chip = 0; chip < 2; ++chip) {
      if (command[0] == source_.opcodes[chip] && vgm::is_prescaler_register(command[1])) {
        source_.start_select[chip] = vgm::select_after(source_.start_select[chip], command[1]);
      }
    }
    return true;
  }

 private:
  SsgSource& source_;
};

// Stops at the first AY write; counts whether an SSG write was met.
class SsgOnlyFinder {
 public:
  explicit SsgOnlyFinder(const OpnChip& chip) : chip_(chip) {}

  // A walk that takes SSG writes hands AY writes over as other commands.
  bool other_chip(std::uint64_t /*pos*/, const std::uint8_t* command) {
    ay_seen = command[0] == vgm::kAyWrite;
    return !ay_seen;
  }
  static bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t /*samples*/) { return true; }
  std::array<std::uint8_t, 2> chip_opcodes() const { return chip_.opcodes; }
  std::uint8_t chip_registers() const { return chip_.registers; }
  bool chip_write(std::uint64_t /*pos*/, std::uint8_t /*register_byte*/, std::uint8_t /*value*/) {
    ssg_seen = true;
    return true;
  }
  static bool chip_other_register(std::uint64_t /*pos*/, const std::uint8_t* /*command*/) { return true; }

  bool ay_seen = false;
  bool ssg_seen = false;

 private:
  const OpnChip& chip_;
};

}  // namespace

namespace vgm {

double ssg_clock(OpnKind kind, std::uint32_t chip_clock, std::uint8_t select) {
  constexpr std::array<unsigned, 4> kSsgDivisor{1, 1, 4, 2};  // by select bits
  const double clock = chip_clock;
  switch (kind) {
    case OpnKind::ym2203: return clock * 2.0 / kSsgDivisor[select & 3U];
    case OpnKind::ym2608: return clock / kSsgDivisor[select & 3U];
    case OpnKind::ym2610: return clock / 4.0;
    case OpnKind::none: break;
  }
  return 0.0;
}

const char* ssg_chip_name(const ConversionState& state) {
  switch (state.ssg.kind) {
    case OpnKind::ym2203: return "YM2203";
    case OpnKind::ym2608: return "YM2608";
    case OpnKind::ym2610:
      return (read_u32le(state.header, kYm2610ClockField) & kYm2610bBit) != 0 ? "YM2610B" : "YM2610";
    case OpnKind::none: break;
  }
  return "no OPN chip";
}

unsigned declared_opn_chips(const ConversionState& state) {
  if (state.header.size() < kHeaderSize || read_u32le(state.header, kVersionField) < kFirstVersionWithOpn) return 0;
  unsigned declared = 0;
  for (const OpnChip& chip : kOpnChips) {
    const bool before_data = chip.clock_field + 4 <= state.data_pos;
    if (before_data && (clock_field(state, chip) & kClockMask) != 0) declared |= 1U << static_cast<unsigned>(chip.kind);
  }
  return declared;
}

}  // namespace vgm

bool select_ssg(ConversionState& state) {
  const OpnChip* chip = first_declared(state);
  if (chip == nullptr) return false;
  const std::uint32_t field = clock_field(state, *chip);
  SsgSource& source = state.ssg;
  source = SsgSource{};
  source.kind = chip->kind;
  source.opcodes = chip->opcodes;
  source.registers = chip->registers;
  source.chip_clock = field & vgm::kClockMask;
  source.several_kinds = (vgm::declared_opn_chips(state) & ~(1U << static_cast<unsigned>(chip->kind))) != 0;
  source.music_start = std::numeric_limits<std::uint64_t>::max();
  if (vgm::has_prescaler(chip->kind)) {
    source.start_select = {vgm::kResetSelect, vgm::kResetSelect};
    StartFinder finder(source);
    vgm::walk_sound_data(state, finder);
  }
  state.dual = (field & vgm::kDualChipBit) != 0;
  return true;
}

namespace {

// With --ssg, the header's first OPN chip; its clock index is the prescaler's select bits.
bool find_ssg(ConversionState& state) {
  if (!state.options.ssg || !select_ssg(state)) return false;
  for (std::uint8_t select = 0; select < state.source.clocks.size(); ++select) {
    state.source.clocks[select] = vgm::ssg_clock(state.ssg.kind, state.ssg.chip_clock, select);
  }
  state.source.start_clock = state.ssg.start_select;
  return true;
}

}  // namespace

namespace vgm {

const SourceKind kSsgKind{"SSG of an OPN chip", find_ssg, true, Translation::opn_ssg};

}  // namespace vgm

bool holds_ssg_only(const ConversionState& state) {
  const OpnChip* chip = first_declared(state);
  if (chip == nullptr) return false;
  SsgOnlyFinder finder(*chip);
  vgm::walk_sound_data(state, finder);
  return finder.ssg_seen && !finder.ay_seen;
}
