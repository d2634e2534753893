// The SN76489's translator and its row: write bytes into registers, registers
// into AY writes, a stretch between two waits at a time.
#include "vgm/sn76489_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "sn_to_ay/mapping.h"
#include "vgm/any_source.h"
#include "vgm/commands.h"
#include "vgm/header.h"

namespace {

constexpr std::uint32_t kFirstVersionWithVariant = 0x110;
constexpr std::uint32_t kFirstVersionWithFlags = 0x151;
constexpr std::uint32_t kFirstVersionWithExtraHeader = 0x170;
constexpr std::uint8_t kZeroIs1024Flag = 0x01;
constexpr std::uint8_t kStereoOffFlag = 0x04;
constexpr std::uint8_t kDividedBy8Flag = 0x08;
constexpr std::uint8_t kXnorFlag = 0x10;
constexpr std::uint8_t kSnChipId = 0x00;  // in the extra header's clock list

constexpr std::uint8_t kWrite = 0x50;
constexpr std::uint8_t kSecondWrite = 0x30;
constexpr std::uint8_t kStereo = 0x4F;
constexpr std::uint8_t kSecondStereo = 0x3F;
constexpr std::uint8_t kWait50th = 0x63;

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return at + 4 <= bytes.size() ? vgm::read_u32le(bytes, static_cast<std::size_t>(at)) : 0;
}

// The second chip's clock in the 1.70 extra header's clock list, or 0. Every
// offset is checked against the data's start: the list lies in the header.
std::uint32_t second_chip_clock(const ConversionState& state) {
  const std::span<const std::uint8_t> file(state.file_bytes);
  const std::uint32_t extra = vgm::header_field(state, vgm::kExtraHeaderField, kFirstVersionWithExtraHeader);
  if (extra == 0) return 0;
  const std::uint64_t header_at = std::uint64_t{vgm::kExtraHeaderField} + extra;
  const std::uint32_t list_offset = u32_at(file, header_at + 4);
  if (list_offset == 0) return 0;
  const std::uint64_t list_at = header_at + 4 + list_offset;
  if (list_at >= std::min<std::uint64_t>(state.data_pos, file.size())) return 0;
  const unsigned entries = file[static_cast<std::size_t>(list_at)];
  for (unsigned entry = 0; entry < entries; ++entry) {
    const std::uint64_t at = list_at + 1 + 5 * std::uint64_t{entry};
    if (at + 5 > state.data_pos || at + 5 > file.size()) return 0;
    if (file[static_cast<std::size_t>(at)] == kSnChipId) return u32_at(file, at + 1) & vgm::kClockMask;
  }
  return 0;
}

// Older headers lack the fields, and a field of 0 says nothing either: the
// Sega chip's taps and width, the flags all clear.
sn76489::Variant variant_of(const ConversionState& state) {
  sn76489::Variant variant;
  const auto taps = static_cast<std::uint16_t>(vgm::header_field(state, vgm::kSnTapsField, kFirstVersionWithVariant, 2));
  const auto width = static_cast<std::uint8_t>(vgm::header_field(state, vgm::kSnWidthField, kFirstVersionWithVariant, 1));
  const auto flags = static_cast<std::uint8_t>(vgm::header_field(state, vgm::kSnFlagsField, kFirstVersionWithFlags, 1));
  if (taps != 0) variant.noise_taps = taps;
  if (width != 0) variant.shift_register_width = width;
  variant.zero_period_is_1024 = (flags & kZeroIs1024Flag) != 0;
  variant.game_gear_stereo_off = (flags & kStereoOffFlag) != 0;
  variant.xnor_noise = (flags & kXnorFlag) != 0;
  return variant;
}

sn_to_ay::NoisePlace noise_place(const ConversionState& state) {
  return state.options.sn_noise_own_chip ? sn_to_ay::NoisePlace::own_chip : sn_to_ay::NoisePlace::tone2_channel;
}

// A chip's registers and latch as sn76489::write_byte keeps them, laid out
// for a run of writes: slot (voice x 2 + volume bit), the latch byte's bits
// 6-4, holds tone N, attenuation or noise control, and a byte changes its
// slot by a mask and a shift, without a branch on what it writes. Whether a
// byte latches, and what, is a coin toss in the bench log's music, and each
// branch on it was lost about every third byte. Kept in locals, which no
// store through the log's bytes can change.
class RunRegisters {
 public:
  RunRegisters(const sn76489::Registers& registers, const sn76489::Latch& latch)
      : slot_(static_cast<unsigned>(latch.voice * 2U + (latch.volume ? 1U : 0U))), latched_(latch.latched) {
    for (unsigned voice = 0; voice < 3; ++voice) {
      slots_[2 * voice] = registers.tone[voice];
      slots_[2 * voice + 1] = registers.attenuation[voice];
    }
    slots_[kNoiseSlot] = registers.noise_control;
    slots_[kNoiseSlot + 1] = registers.attenuation[sn76489::kNoiseVoice];
    stereo_ = registers.stereo;
  }

  // False for a data byte before any latch, which changes nothing.
  bool write(std::uint8_t byte) {
    const unsigned is_latch = byte >> 7U;
    const unsigned latch_mask = 0U - is_latch;  // all ones for a latch byte
    slot_ = (((byte >> 4U) & 7U) & latch_mask) | (slot_ & ~latch_mask);
    latched_ = latched_ || is_latch != 0;
    if (!latched_) return false;
    const Change change = kChanges[slot_ * 2 + is_latch];
    slots_[slot_] = static_cast<std::uint16_t>((slots_[slot_] & change.keep) | (byte & change.take) << change.shift);
    return true;
  }
  // After write: the byte set noise control to periodic noise.
  bool periodic_noise_written() const {
    return slot_ == kNoiseSlot && (slots_[kNoiseSlot] & sn76489::kWhiteNoise) == 0;
  }

  void store(sn76489::Registers& registers, sn76489::Latch& latch) const {
    for (unsigned voice = 0; voice < 3; ++voice) {
      registers.tone[voice] = slots_[2 * voice];
      registers.attenuation[voice] = static_cast<std::uint8_t>(slots_[2 * voice + 1]);
    }
    registers.noise_control = static_cast<std::uint8_t>(slots_[kNoiseSlot]);
    registers.attenuation[sn76489::kNoiseVoice] = static_cast<std::uint8_t>(slots_[kNoiseSlot + 1]);
    registers.stereo = stereo_;
    latch = {static_cast<std::uint8_t>(slot_ >> 1U), (slot_ & 1U) != 0, latched_};
  }

 private:
  static constexpr unsigned kNoiseSlot = 6;
  struct Change {
    std::uint16_t keep;  // the bits of the slot that stay
    std::uint8_t take;   // the bits of the byte taken
    std::uint8_t shift;  // where they go
  };
  // By slot x 2 + latch bit: a tone's data byte sets N's bits 9-4 and its
  // latch bits 3-0; volume takes the low 4 bits, noise control 3.
  static constexpr std::array<Change, 16> kChanges = [] {
    std::array<Change, 16> changes{};
    for (unsigned slot = 0; slot < 8; ++slot) {
      const bool volume = (slot & 1U) != 0;
      for (unsigned latch = 0; latch < 2; ++latch) {
        Change& change = changes[slot * 2 + latch];
        if (volume) change = {0, 0x0F, 0};
        else if (slot == kNoiseSlot) change = {0, 0x07, 0};
        else change = latch != 0 ? Change{0x3F0, 0x0F, 0} : Change{0x00F, 0x3F, 4};
      }
    }
    return changes;
  }();

  std::array<std::uint16_t, 8> slots_{};
  unsigned slot_;
  bool latched_;
  std::uint8_t stereo_;
};

// Registers' operator== as two words and without a branch: the library's
// compare of its arrays called memcmp, 5% of the 64 MB bench log's time,
// and a compare field by field lost the branch predictor's bets.
bool same_registers(const sn76489::Registers& a, const sn76489::Registers& b) {
  static_assert(std::has_unique_object_representations_v<sn76489::Registers> && sizeof(sn76489::Registers) == 12);
  std::uint64_t a_low = 0, b_low = 0;
  std::uint32_t a_high = 0, b_high = 0;
  std::memcpy(&a_low, &a, 8);
  std::memcpy(&b_low, &b, 8);
  std::memcpy(&a_high, reinterpret_cast<const unsigned char*>(&a) + 8, 4);
  std::memcpy(&b_high, reinterpret_cast<const unsigned char*>(&b) + 8, 4);
  return ((a_low ^ b_low) | (a_high ^ b_high)) == 0;
}

// A walk that looks at the waits alone (the first walk): the writes are not decoded.
struct WaitsOnly {
  vgm::SourceHandler& handler;
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) { return handler.wait(pos, opcode, samples); }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) { return handler.short_wait(pos, samples); }
  static std::uint64_t sn_writes(const std::uint8_t* data, std::uint64_t pos, std::uint64_t end) {
    while (pos < end && data[pos] == kWrite) pos += 2;
    return pos;
  }
};

// The waits of both command sets, 0x61-0x63 and 0x70-0x7F, handed to the
// handler as the table would (walk_commands): true when the command at pos
// is one, stop then telling whether the walk goes on.
template <typename Handler>
bool walk_wait(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos, Handler& handler, bool& go_on) {
  const std::uint8_t opcode = data[pos];
  // One test for the three: which of them comes next is the log's choice.
  if (static_cast<unsigned>(opcode - vgm::kWaitOpcode) <= kWait50th - vgm::kWaitOpcode) {
    if (opcode == vgm::kWaitOpcode && pos + 3 > size) return false;
    go_on = handler.wait(pos, opcode, vgm::wait_samples(data + pos));
    return true;
  }
  if ((opcode & 0xF0U) != 0x70U) return false;
  go_on = handler.short_wait(pos, vgm::wait_samples(data + pos));
  return true;
}

// The walk over [from, to): 0x50 writes, most of an SN76489 log, handed to
// handler.sn_writes(data, pos, end) straight, a run at a time (end: where
// the next write would start too late or be cut off), and the waits, most of the rest,
// to the handler straight too (walk_wait); every other command one at a
// time through the table (walk_commands). On the 64 MB bench log this takes
// the translator's walks about half the time of the table's lookup for
// every command.
template <typename Handler>
vgm::WalkStop walk_sn_commands(vgm::CommandSet set, std::span<const std::uint8_t> bytes, std::uint64_t from,
                               std::uint64_t to, Handler& handler) {
  const std::uint8_t* data = bytes.data();
  const std::uint64_t size = bytes.size();
  const std::uint64_t limit = std::min(to, size);
  std::uint64_t pos = from;
  while (pos < limit) {
    if (data[pos] == kWrite && pos + 2 <= size) {
      pos = handler.sn_writes(data, pos, std::min(limit, size - 1));
      continue;
    }
    bool go_on = true;
    if (walk_wait(data, size, pos, handler, go_on)) {
      if (!go_on) return {vgm::WalkEnd::handler, pos};
      pos += vgm::command_length(data[pos]);
      continue;
    }
    const vgm::WalkStop one = vgm::walk_commands(set, bytes, pos, pos + 1, handler);
    if (one.end != vgm::WalkEnd::limit) return one;
    pos = one.pos;
  }
  return {vgm::WalkEnd::limit, pos};
}

class Sn76489Translator final : public vgm::SourceTranslator {
 public:
  Sn76489Translator(const ConversionState& state, vgm::SourceHandler& handler)
      : state_(state), bytes_(state.file_bytes), handler_(handler), place_(noise_place(state)) {
    const vgm::SnHeader header = vgm::read_sn_header(state);
    variant_ = header.variant;
    two_chips_ = header.two_chips;
    const std::uint32_t target = vgm::sn_target_clock(state);
    for (std::size_t chip = 0; chip < 2; ++chip) {
      const std::uint32_t clock = header.clocks[chip];
      clocks_[chip] = {header.clock_divided_by_8 ? clock / 8 : clock, target};
    }
  }

  // The registers where a walk starts are read from the log (start), not told.
  void resume(std::size_t /*chip*/, std::uint8_t /*clock*/) override {}

  vgm::WalkStop walk(vgm::CommandSet set, std::uint64_t from, std::uint64_t to) override {
    if (!handler_.takes_writes()) {
      WaitsOnly waits{handler_};
      return walk_sn_commands(set, bytes_, from, to, waits);
    }
    if (!started_) start(set, from);
    return walk_flushing(set, from, to, true);
  }

  // The walk's handler (walk_sn_commands).
  void sn_write(std::size_t chip, std::uint64_t pos, std::uint8_t byte) {
    Chip& c = chips_[chip];
    const sn76489::Written written = sn76489::write_byte(c.registers, c.latch, byte);
    if (written == sn76489::Written::nothing) return;
    c.pending = true;
    c.last_pos = pos;
    const bool periodic = (c.registers.noise_control & sn76489::kWhiteNoise) == 0;
    if (written == sn76489::Written::noise_control && periodic) ++c.pending_notes;
  }
  // A run of chip 0's writes from pos, as sn_write would take them one by
  // one (RunRegisters).
  std::uint64_t sn_writes(const std::uint8_t* data, std::uint64_t pos, std::uint64_t end) {
    Chip& c = chips_[0];
    RunRegisters run(c.registers, c.latch);
    std::uint64_t last_pos = 0;
    unsigned notes = 0;
    bool written = false;
    do {
      const std::uint8_t byte = data[pos + 1];
      if (run.write(byte)) {
        written = true;
        last_pos = pos;
        notes += run.periodic_noise_written() ? 1U : 0U;
      }
      pos += 2;
    } while (pos < end && data[pos] == kWrite);
    run.store(c.registers, c.latch);
    c.pending_notes += notes;
    if (written) {
      c.pending = true;
      c.last_pos = last_pos;
    }
    return pos;
  }
  bool wait(std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) {
    if (!flush_all()) return false;
    pass_time(samples);
    return !emit_ || handler_.wait(pos, opcode, samples);
  }
  bool short_wait(std::uint64_t pos, std::uint32_t samples) {
    if (!flush_all()) return false;
    pass_time(samples);
    return !emit_ || handler_.short_wait(pos, samples);
  }
  bool other_chip(std::uint64_t pos, const std::uint8_t* command) {
    switch (command[0]) {
      case kWrite: sn_write(0, pos, command[1]); break;
      case kStereo: set_stereo(0, pos, command[1]); break;
      case kSecondWrite:
        if (two_chips_) sn_write(1, pos, command[1]); else count_undeclared();
        break;
      case kSecondStereo:
        if (two_chips_) set_stereo(1, pos, command[1]); else count_undeclared();
        break;
      default: break;
    }
    return true;
  }

 private:
  struct Chip {
    sn76489::Registers registers;
    sn76489::Latch latch;
    sn76489::Registers mapped;   // as last mapped
    bool pending = false;        // written since the last mapping
    std::uint64_t last_pos = 0;  // of its last write
    sn_to_ay::Approximations heard;  // of the state last mapped
    unsigned pending_notes = 0;  // periodic-noise writes since the last mapping
  };

  // The whole walk counts; a walk that starts past the music's start (the
  // second look at a frame) first reads the writes before it, silently, so
  // that it starts from the registers the first walk had there.
  void start(vgm::CommandSet set, std::uint64_t from) {
    started_ = true;
    const double period = state_.frame_period;
    counting_ = from <= state_.data_pos && std::isfinite(period) && period > 0.0;
    for (std::size_t chip = 0; chip < (two_chips_ ? 2U : 1U); ++chip) periods_[chip].emplace(clocks_[chip]);
    if (counting_) state_.source.approximations = {};
    if (from <= state_.data_pos) return;
    emit_ = false;
    walk_flushing(set, state_.data_pos, from, false);
    emit_ = true;
  }

  // The loop point ends a stretch, as it does in the walk split there.
  vgm::WalkStop walk_flushing(vgm::CommandSet set, std::uint64_t from, std::uint64_t to, bool flush_at_end) {
    const std::uint64_t loop = state_.loop_pos;
    if (loop > from && loop < to) {
      const vgm::WalkStop before = walk_flushing(set, from, loop, true);
      if (before.end != vgm::WalkEnd::limit) return before;
      from = before.pos;
    }
    const vgm::WalkStop stop = walk_sn_commands(set, bytes_, from, to, *this);
    if (!flush_at_end || stop.end == vgm::WalkEnd::handler) return stop;
    return flush_all() ? stop : vgm::WalkStop{vgm::WalkEnd::handler, stop.pos};
  }

  void set_stereo(std::size_t chip, std::uint64_t pos, std::uint8_t mask) {
    Chip& c = chips_[chip];
    c.registers.stereo = mask;
    c.pending = true;
    c.last_pos = pos;
  }

  void count_undeclared() {
    if (counting_) ++state_.source.approximations[vgm::kUndeclaredWrites];
  }

  bool flush_all() { return flush(0) && (!two_chips_ || flush(1)); }

  // The chip's registers mapped, and the AY registers that changed written,
  // chip 1's noise onto the second AY when it has one of its own.
  bool flush(std::size_t chip) {
    Chip& c = chips_[chip];
    if (!c.pending) return true;
    c.pending = false;
    if (same_registers(c.registers, c.mapped) && c.pending_notes == 0) return restate(chip, c.last_pos);
    c.mapped = c.registers;
    const sn_to_ay::AyState mapped = sn_to_ay::map_state(c.registers, variant_, *periods_[chip], place_);
    c.heard = mapped.approximations;
    if (counting_ && c.heard.periodic_as_tone) state_.source.approximations[vgm::kPeriodicNotes] += c.pending_notes;
    c.pending_notes = 0;
    bool changed = false;
    for (std::size_t part = 0; part < mapped.chip_count; ++part) {
      const std::size_t ay = chip + part;
      for (const sn_to_ay::AyWrite& change : sn_to_ay::changed_registers(emitted_[ay], mapped.chips[part])) {
        const auto register_byte = static_cast<std::uint8_t>(ay << 7U | change.reg);
        if (emit_ && !handler_.ay_write(c.last_pos, register_byte, change.value)) return false;
        changed = true;
      }
      emitted_[ay] = mapped.chips[part];
    }
    return changed || restate(chip, c.last_pos);
  }

  // Writes of the log that change nothing on the AY still make their frame,
  // as the log's own writes do when it holds an AY: the mixer written again
  // with its value, so that a PSG lasts as long as the log even when its
  // last frames only repeat what the chip holds.
  bool restate(std::size_t chip, std::uint64_t pos) {
    constexpr std::uint8_t kMixer = 7;
    return !emit_ || handler_.ay_write(pos, static_cast<std::uint8_t>(chip << 7U | kMixer), emitted_[chip][kMixer]);
  }

  // Time passes in the state last mapped: each approximation heard counts
  // the frames of the log's time it sounds in, each frame once.
  void pass_time(std::uint32_t samples) {
    const std::uint64_t from = time_;
    time_ += samples;
    if (!counting_ || samples == 0) return;
    const sn_to_ay::Approximations& a = chips_[0].heard;
    const sn_to_ay::Approximations& b = chips_[1].heard;
    const std::array<bool, 3> heard{a.tone_clamps > 0 || b.tone_clamps > 0, a.noise_clamped || b.noise_clamped,
                                    a.tone2_with_noise || b.tone2_with_noise};
    for (std::size_t count = 0; count < heard.size(); ++count) {
      if (heard[count]) count_frames(count, from, time_);
    }
  }

  void count_frames(std::size_t count, std::uint64_t from, std::uint64_t to) {
    const double period = state_.frame_period;
    auto first = static_cast<std::int64_t>(std::floor(static_cast<double>(from) / period));
    const auto last = static_cast<std::int64_t>(std::ceil(static_cast<double>(to) / period)) - 1;
    first = std::max(first, last_counted_[count] + 1);
    if (last < first) return;
    state_.source.approximations[count] += static_cast<std::uint64_t>(last - first + 1);
    last_counted_[count] = last;
  }

  const ConversionState& state_;
  std::span<const std::uint8_t> bytes_;
  vgm::SourceHandler& handler_;
  sn_to_ay::NoisePlace place_;
  sn76489::Variant variant_;
  bool two_chips_ = false;
  std::array<sn_to_ay::Clocks, 2> clocks_{};
  std::array<std::optional<sn_to_ay::PeriodTable>, 2> periods_;  // made by start: a walk of the waits needs none
  std::array<Chip, 2> chips_{};
  std::array<sn_to_ay::AyRegisters, 2> emitted_{};  // as the AY writes so far have set them; 0 at reset
  bool started_ = false;
  bool emit_ = true;
  bool counting_ = false;
  std::uint64_t time_ = 0;  // samples since the music's start
  std::array<std::int64_t, 3> last_counted_{-1, -1, -1};
};

// With --sn76489, an SN76489 clock in the header; its periods are made for
// the target clock, so every clock of the source is that one.
bool find_sn76489(ConversionState& state) {
  if (!state.options.sn76489) return false;
  const vgm::SnHeader header = vgm::read_sn_header(state);
  if (header.clocks[0] == 0) return false;
  const double target = vgm::sn_target_clock(state);
  state.source.clocks = {target, target, target, target};
  state.source.start_clock = {0, 0};
  state.dual = header.two_chips || state.options.sn_noise_own_chip;
  return true;
}

const char* sn76489_refusal(const ConversionState& state) {
  const vgm::SnHeader header = vgm::read_sn_header(state);
  if (header.t6w28) return "T6W28 (clock bits 31 and 30): the Neo Geo Pocket's chip is no SN76489; not converted";
  if (header.two_chips && state.options.sn_noise_own_chip) {
    return "--sn-noise=own-chip: the log holds two SN76489s, and the noise of each would need an AY of its own; "
           "not converted";
  }
  return nullptr;
}

std::unique_ptr<vgm::SourceTranslator> sn76489_translator(const ConversionState& state, vgm::SourceHandler& handler) {
  return std::make_unique<Sn76489Translator>(state, handler);
}

}  // namespace

namespace vgm {

SnHeader read_sn_header(const ConversionState& state) {
  SnHeader header;
  const std::uint32_t field = header_field(state, kSnClockField, 0);
  const std::uint32_t clock = field & kClockMask;
  header.t6w28 = (field & kT6w28Bits) == kT6w28Bits;
  header.two_chips = (field & kDualChipBit) != 0;
  const std::uint32_t second = header.two_chips ? second_chip_clock(state) : 0;
  header.clocks = {clock, second != 0 ? second : clock};
  header.variant = variant_of(state);
  const auto flags = header_field(state, kSnFlagsField, kFirstVersionWithFlags, 1);
  header.clock_divided_by_8 = (flags & kDividedBy8Flag) != 0;
  return header;
}

std::uint32_t sn_target_clock(const ConversionState& state) {
  return state.options.target_clock != 0 ? state.options.target_clock : kDefaultTargetClock;
}

const SourceKind kSn76489Kind{"SN76489", find_sn76489, true, Translation::any, sn76489_translator, sn76489_refusal};

}  // namespace vgm
