// The retuning's arithmetic: periods rescaled, clamped and written again,
// and the clocks it works between, read from the state.
#include "psg/retune.h"

#include <cmath>

#include "vgm/source_kinds.h"

namespace {

// Lies outside registers 0 to 15, so the missing coarse byte of the noise period can never match a
// real register.
constexpr std::uint8_t kNoRegister = 0xFF;

// A period and the registers that hold it, fine byte first.
struct Period {
  std::uint8_t fine;
  std::uint8_t coarse;  // kNoRegister: one byte
  std::uint8_t fine_mask;
  std::uint8_t coarse_mask;
  std::uint32_t largest;
};

// kPeriodOf refers to these rows by position, so the two tables must change together. The row
// order is also the order in which rewrite_periods writes.
constexpr std::array<Period, 5> kPeriods{{
    {0, 1, 0xFF, 0x0F, 4095},     // tone A: 12 bits
    {2, 3, 0xFF, 0x0F, 4095},     // tone B
    {4, 5, 0xFF, 0x0F, 4095},     // tone C
    {6, kNoRegister, 0x1F, 0, 31},  // noise: 5 bits
    {11, 12, 0xFF, 0xFF, 65535},  // envelope: 16 bits
}};

// Indexed by register: the period it holds a byte of.
constexpr std::uint8_t kNone = 0xFF;
// Has 16 entries, so a register must be checked against kRegisters before it is looked up here.
constexpr std::array<std::uint8_t, 16> kPeriodOf{0, 0, 1, 1, 2, 2, 3, kNone, kNone, kNone, kNone, 4, 4, kNone, kNone, kNone};

constexpr std::uint8_t kRegisters = ChipRetuner::kRegisters;

std::uint8_t mask_of(const Period& period, std::uint8_t reg) {
  return reg == period.fine ? period.fine_mask : period.coarse_mask;
}

// The coarse byte needs no mask because the value is already within the period's largest: 4095
// splits into 0xFF and 0x0F.
std::uint8_t byte_of(std::uint32_t value, const Period& period, std::uint8_t reg) {
  return static_cast<std::uint8_t>(reg == period.fine ? value & 0xFFU : value >> 8U);
}

bool own_clocks(const ConversionState& state) { return source_kind(state).own_clocks; }

// The clock the chip's writes sound at when the music starts: the source's
// own, or the header's AY-3-8910 clock.
double start_clock(const ConversionState& state, std::size_t chip) {
  if (!own_clocks(state)) return state.ay_clock;
  return state.source.clocks[state.source.start_clock[chip] & 3U];
}

double target_clock(const ConversionState& state) {
  // Zero means no target was asked for. Chip 0's starting clock then serves both chips, so a chip
  // 1 that starts on another clock is rescaled to it.
  if (state.options.target_clock != 0) return state.options.target_clock;
  return start_clock(state, 0);
}

}  // namespace

void ChipRetuner::set_clocks(double source, double target) {
  source_ = source;
  target_ = target;
  // From 2 MHz to 1 MHz the ratio is 0.5, and a period of 200 becomes 100, which sounds the same.
  ratio_ = target / source;
}

void ChipRetuner::retune(std::uint8_t reg, std::uint8_t value, ByteArray& out) {
  // held_ is not updated on this path. When the clocks later differ, change_clock has rewritten
  // every written period, so held_ is current before put_if_changed compares against it.
  if (reg >= kRegisters || kPeriodOf[reg] == kNone || keeps_periods()) {
    follow(reg, value);
    out.push_back(reg);
    out.push_back(value);
    return;
  }
  // Must come first, as rescaled_period reads the new byte from written_.
  follow(reg, value);
  const std::size_t index = kPeriodOf[reg];
  const Period& period = kPeriods[index];
  const std::uint32_t rescaled = rescaled_period(index);
  put(reg, byte_of(rescaled, period, reg), out);
  const std::uint8_t other = reg == period.fine ? period.coarse : period.fine;
  // At ratio 0.5, input 0x1F0 is held as 0x0F8. A coarse write of 2 makes the input 0x2F0,
  // rescaled to 0x178, so coarse 1 is followed by fine 0x78.
  if (other != kNoRegister) put_if_changed(other, byte_of(rescaled, period, other), out);
}

void ChipRetuner::rewrite_periods(ByteArray& out) {
  for (std::size_t index = 0; index < kPeriods.size(); ++index) {
    const Period& period = kPeriods[index];
    // Both bytes of a period share one bit, so testing the fine register covers either. Periods
    // the input never wrote stay untouched.
    if ((written_periods_ & kPeriodBits[period.fine]) == 0) continue;
    const std::uint32_t rescaled = rescaled_period(index);
    put(period.fine, byte_of(rescaled, period, period.fine), out);
    if (period.coarse != kNoRegister) put(period.coarse, byte_of(rescaled, period, period.coarse), out);
  }
}

// The period the input's registers hold, at the output's clock.
std::uint32_t ChipRetuner::rescaled_period(std::size_t index) {
  const Period& period = kPeriods[index];
  std::uint32_t value = written_[period.fine] & period.fine_mask;
  if (period.coarse != kNoRegister) value |= static_cast<std::uint32_t>(written_[period.coarse] & period.coarse_mask) << 8U;
  if (ratio_ == 1.0) return value;
  // Halves round away from zero: 3 at ratio 0.5 gives 2.
  const double rescaled = std::round((value == 0 ? 1 : value) * ratio_);  // 0 plays as 1
  if (rescaled >= 1.0 && rescaled <= period.largest) return static_cast<std::uint32_t>(rescaled);
  // Counts each clamped calculation, so one period written in two halves can count twice. Tone
  // 3000 at ratio 2 gives 6000 and is held at 4095.
  ++clamped_;
  return rescaled < 1.0 ? 1 : period.largest;
}

void ChipRetuner::put(std::uint8_t reg, std::uint8_t value, ByteArray& out) {
  held_[reg] = value;
  out.push_back(reg);
  out.push_back(value);
}

void ChipRetuner::put_if_changed(std::uint8_t reg, std::uint8_t value, ByteArray& out) {
  const Period& period = kPeriods[kPeriodOf[reg]];
  if ((held_[reg] & mask_of(period, reg)) != value) put(reg, value, out);
}

WriteRetuner::WriteRetuner(const ConversionState& state)
    : own_clocks_(own_clocks(state)), clocks_(state.source.clocks), target_(target_clock(state)) {
  for (std::size_t chip = 0; chip < chips_.size(); ++chip) chips_[chip].set_clocks(start_clock(state, chip), target_);
}

std::span<const std::uint8_t> WriteRetuner::retuned(std::size_t chip, std::span<const std::uint8_t> writes,
                                                    std::span<const ClockChangeAt> changes) {
  ChipRetuner& retuner = chips_[chip];
  buffer_.clear();
  auto change = changes.begin();
  for (std::size_t i = 0; i + 1 < writes.size(); i += 2) {
    // Offsets are in bytes and must ascend: a change at 4 takes effect before the third register
    // and value pair.
    for (; change != changes.end() && change->at <= i; ++change) change_clock(chip, change->clock);
    const std::uint8_t reg = writes[i];
    if (!own_clocks_ || reg < kRegisters) retuner.retune(reg, writes[i + 1], buffer_);
  }
  // Changes after the last write still rewrite the periods, even when the frame has no writes.
  for (; change != changes.end(); ++change) change_clock(chip, change->clock);
  const std::size_t size = buffer_.size();
  // The size is taken before the padding, and the pointer after it, since growing the buffer can
  // move its bytes.
  buffer_.resize(size + kFrameReadAhead);  // zeroed: a consumer may read this far
  return {buffer_.data(), size};
}

void WriteRetuner::change_clock(std::size_t chip, std::uint8_t select) {
  const double clock = clocks_[select & 3U];
  ChipRetuner& retuner = chips_[chip];
  // Selecting the clock already in use writes nothing and is not counted.
  if (clock == retuner.source_clock()) return;
  ++changed_clocks_;
  retuner.set_clocks(clock, target_);
  // Needs the new ratio set first. It runs even when the new clock equals the target, because the
  // output still holds periods scaled from the old one.
  retuner.rewrite_periods(buffer_);
}

RetuneCounts WriteRetuner::counts() const {
  return {chips_[0].clamped() + chips_[1].clamped(), changed_clocks_};
}

RetuneClocks retune_clocks(const ConversionState& state) { return {start_clock(state, 0), target_clock(state)}; }

bool needs_retuning(const ConversionState& state) {
  // True even if the starting clock equals the target, since the clock may change during the
  // music.
  if (own_clocks(state)) return true;
  const double source = state.ay_clock;
  // A header clock of 0 gives no usable ratio, so the periods are left alone.
  return state.options.target_clock != 0 && source != 0.0 && source != state.options.target_clock;
}
