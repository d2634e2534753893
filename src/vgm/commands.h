#pragma once
// The VGM command stream: one opcode byte and a fixed number of operands.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <span>

#include "core/conversion_state.h"

namespace vgm {

// The order matters: the kinds up to `end` stop a walk.
enum class CommandKind : std::uint8_t {
  unknown,     // not a command this program knows: the walk stops
  end,         // 0x66, end of the sound data
  skip,        // another chip's command
  wait,        // 0x61, 0x62, 0x63: a wait that may close a frame
  short_wait,  // 0x70-0x7F, 0x81-0x8F: 1 to 16 samples, never a frame on its own
  ay_write,    // 0xA0: AY-3-8910 register write
  data_block,  // 0x67: 67 66 tt, a 32-bit little-endian size, then that many bytes
};

// Which commands a walk reads. The default conversion reads the classic
// subset and stops at any other command; --ssg and --keep-time read every
// command of VGM 1.71, so that a log that carries its samples in data blocks
// ahead of the music, as YM2610 logs do, still converts.
enum class CommandSet : std::uint8_t {
  classic,  // the default's table: stops at data blocks and most stream commands
  whole,    // every command of VGM 1.71
};

// Decided once, from the options: every walk of a conversion reads the same
// set. --ssg reads every command whether an SSG is found or not, and
// --sn76489 likewise: a Mega Drive log carries its YM2612 samples in data blocks.
constexpr CommandSet command_set(const ConversionOptions& options) {
  return options.ssg || options.sn76489 || mode_traits(options.mode).reads_every_command ? CommandSet::whole : CommandSet::classic;
}
inline CommandSet command_set(const ConversionState& state) { return command_set(state.options); }

struct OpcodeInfo {
  std::uint8_t length = 0;  // bytes, opcode included (a data block's before its data); 0 when unrecognised
  CommandKind kind = CommandKind::unknown;
  std::uint16_t samples = 0;  // the samples of a wait whose length is in its opcode
};

namespace detail {

struct OpcodeRange {
  std::uint8_t first;
  std::uint8_t last;
  std::uint8_t length;
  CommandKind kind;
  // Fixed waits: their samples. Short waits: added to the low nibble, so
  // that 0x70-0x7F wait 1 to 16 samples and 0x81-0x8F 1 to 15.
  std::uint16_t samples = 0;
  CommandSet set = CommandSet::classic;  // whole: read by --ssg and --keep-time only
};

using enum CommandKind;
using enum CommandSet;

// The rows marked whole are outside the classic subset: the default stops
// at them as at an unknown opcode. Every opcode not listed is unknown to both.
inline constexpr std::array<OpcodeRange, 23> kOpcodeRanges{{
    {0x30, 0x3F, 2, skip},                   // reserved, one operand
    {0x40, 0x4E, 3, skip},                   // reserved / Mikey, two operands
    {0x4F, 0x4F, 2, skip},                   // Game Gear stereo
    {0x50, 0x50, 2, skip},                   // SN76489 write
    {0x51, 0x5F, 3, skip},                   // YM2413, YM2612, YM2151, ... writes
    {0x61, 0x61, 3, wait},                   // wait n samples, 16-bit little-endian operand
    {0x62, 0x62, 1, wait, 735},              // wait 735 samples, a 60th of a second
    {0x63, 0x63, 1, wait, 882},              // wait 882 samples, a 50th of a second
    {0x66, 0x66, 1, end},                    // end of sound data
    {0x67, 0x67, 7, data_block, 0, whole},   // data block: 67 66 tt ss ss ss ss, then ss bytes
    {0x68, 0x68, 12, skip, 0, whole},        // PCM RAM write
    {0x70, 0x7F, 1, short_wait, 1},          // wait (low nibble + 1) samples
    {0x80, 0x80, 1, skip, 0, whole},         // YM2612 sample from the data bank, no wait
    {0x81, 0x8F, 1, short_wait, 0, whole},   // the same, then wait (low nibble) samples
    {0x90, 0x91, 5, skip, 0, whole},         // stream setup, stream data
    {0x92, 0x92, 6, skip, 0, whole},         // stream frequency
    {0x93, 0x93, 11, skip, 0, whole},        // stream start
    {0x94, 0x94, 2, skip},                   // stop DAC stream
    {0x95, 0x95, 5, skip, 0, whole},         // stream start, short form
    {0xA0, 0xA0, 3, ay_write},               // AY-3-8910 write: register (bit 7: second chip), value
    {0xA1, 0xBF, 3, skip},                   // other chips' register writes
    {0xC0, 0xDF, 4, skip},                   // other chips' memory writes
    {0xE0, 0xFF, 5, skip, 0, whole},         // seek in the PCM data bank; other chips' commands
}};

constexpr bool reads(CommandSet set, const OpcodeRange& range) { return range.set == classic || set == whole; }

constexpr std::array<OpcodeInfo, 256> build_opcode_lookup(CommandSet set) {
  std::array<OpcodeInfo, 256> lookup{};
  for (const OpcodeRange& range : kOpcodeRanges) {
    if (!reads(set, range)) continue;
    for (unsigned opcode = range.first; opcode <= range.last; ++opcode) {
      const auto samples =
          range.kind == short_wait ? static_cast<std::uint16_t>((opcode & 0x0FU) + range.samples) : range.samples;
      lookup[opcode] = {range.length, range.kind, samples};
    }
  }
  return lookup;
}

}  // namespace detail

// Indexed by opcode; built from the table above at compile time: the
// classic subset, and every command.
inline constexpr std::array<OpcodeInfo, 256> kOpcodeLookup = detail::build_opcode_lookup(CommandSet::classic);
inline constexpr std::array<OpcodeInfo, 256> kWholeOpcodeLookup = detail::build_opcode_lookup(CommandSet::whole);

template <CommandSet kSet>
constexpr const std::array<OpcodeInfo, 256>& opcode_lookup() {
  if constexpr (kSet == CommandSet::whole) {
    return kWholeOpcodeLookup;
  } else {
    return kOpcodeLookup;
  }
}

// Length in bytes, opcode included, of a recognised command (of a data
// block, the bytes before its data); 0 for any other opcode.
constexpr std::uint8_t command_length(std::uint8_t opcode, CommandSet set = CommandSet::classic) {
  return (set == CommandSet::whole ? kWholeOpcodeLookup : kOpcodeLookup)[opcode].length;
}

inline constexpr std::uint8_t kAyWrite = 0xA0;

// The register byte of an AY write: bit 7 selects the second chip, bits 0-6
// are the register number (0 to 127, kept as they are).
constexpr std::uint8_t ay_chip(std::uint8_t register_byte) { return static_cast<std::uint8_t>(register_byte >> 7U); }
constexpr std::uint8_t ay_register(std::uint8_t register_byte) {
  return static_cast<std::uint8_t>(register_byte & 0x7FU);
}

// The wait whose samples follow as a 16-bit operand; 0x62 and 0x63 wait fixed times.
inline constexpr std::uint8_t kWaitOpcode = 0x61;

// Samples at 44100 Hz of a wait command (0x61, 0x62, 0x63, 0x70-0x7F, and
// 0x81-0x8F in the whole set) whose bytes start at command.
template <CommandSet kSet = CommandSet::classic>
std::uint32_t wait_samples(const std::uint8_t* command) {
  if (command[0] == kWaitOpcode) return static_cast<std::uint32_t>(command[1] | command[2] << 8U);  // 0x0372 = 882
  return opcode_lookup<kSet>()[command[0]].samples;
}

inline constexpr std::uint8_t kDataBlock = 0x67;

// The size of a data block's data, from its bytes 3 to 6.
inline std::uint32_t data_block_size(const std::uint8_t* command) {
  return static_cast<std::uint32_t>(command[3]) | static_cast<std::uint32_t>(command[4]) << 8U |
         static_cast<std::uint32_t>(command[5]) << 16U | static_cast<std::uint32_t>(command[6]) << 24U;
}

enum class WalkEnd : std::uint8_t {
  limit,           // the next command starts at or past the end of the range or of the loaded bytes
  end_marker,      // 0x66
  cut_off,         // a command whose operands would reach past the loaded bytes
  unknown_opcode,  // an opcode the table does not know, at pos
  handler,         // the handler asked to stop
};

// Where and why a walk stopped: pos is the offset of the command it stopped at.
struct WalkStop {
  WalkEnd end;
  std::uint64_t pos;

  // The status of a stage that walks the data: 1 when the walk stopped at an
  // unrecognised opcode, else 0.
  int status() const { return end == WalkEnd::unknown_opcode ? 1 : 0; }
};

// What a walk hands its handler. Only wait is required; each method returns
// false to stop the walk:
//   wait(pos, opcode, samples)                  0x61, 0x62, 0x63
//   ay_write(pos, register_byte, value)         0xA0; ignored when absent
//   short_wait(pos, samples)                    0x70-0x7F, 0x81-0x8F: 1 to 16 samples; ignored when absent
//   other_chip(pos, command)                    any other recognised command, its bytes from
//                                               command on (a data block's first 7); when absent:
//   skip(pos)                                   any other recognised command; ignored when absent
template <typename Handler>
concept WalkHandler = requires(Handler& handler, std::uint64_t pos, std::uint8_t opcode, std::uint32_t samples) {
  { handler.wait(pos, opcode, samples) } -> std::same_as<bool>;
};

namespace detail {

template <typename Handler>
bool handle_ay_write(Handler& handler, std::uint64_t pos, const std::uint8_t* operands) {
  if constexpr (requires { handler.ay_write(pos, operands[0], operands[1]); }) {
    return handler.ay_write(pos, operands[0], operands[1]);
  }
  return true;
}

template <typename Handler>
bool handle_short_wait(Handler& handler, std::uint64_t pos, std::uint32_t samples) {
  if constexpr (requires { handler.short_wait(pos, samples); }) return handler.short_wait(pos, samples);
  return true;
}

template <typename Handler>
bool handle_skip(Handler& handler, std::uint64_t pos, const std::uint8_t* command) {
  if constexpr (requires { handler.other_chip(pos, command); }) {
    return handler.other_chip(pos, command);
  } else if constexpr (requires { handler.skip(pos); }) {
    return handler.skip(pos);
  }
  return true;
}

}  // namespace detail

// A handler that takes the writes of another chip instead of the AY writes,
// a chip written by a command of opcode, register and value (an OPN chip's
// SSG, vgm/ssg_writes.h): chip_opcodes() names the write commands of chip 0
// and chip 1, and chip_registers() the registers taken (those below it). The walk
// hands their writes to chip_write(pos, register_byte, value), bit 7 of the
// register byte the chip, in runs as it hands AY writes to other handlers,
// and the writes of those commands to other registers to
// chip_other_register(pos, command). 0xA0 is then any other command.
template <typename Handler>
concept TakesChipWrites = requires(Handler& handler, std::uint64_t pos, std::uint8_t byte, const std::uint8_t* command) {
  { handler.chip_opcodes() } -> std::same_as<std::array<std::uint8_t, 2>>;
  { handler.chip_registers() } -> std::same_as<std::uint8_t>;
  { handler.chip_write(pos, byte, byte) } -> std::same_as<bool>;
  { handler.chip_other_register(pos, command) } -> std::same_as<bool>;
};

namespace detail {

// By opcode: 0 for any command but the chip's write, else the chip bit of its
// register byte, or 1 for chip 0. Tested without a branch per opcode: in a
// log of two chips which chip's write comes next is a coin toss the branch
// predictor cannot call (two compares cost the slicing of the 64 MB bench
// log half again as much). Kept on the stack, where the compiler knows that
// no byte written elsewhere changes it.
using ChipOpcodes = std::array<std::uint8_t, 256>;

inline ChipOpcodes chip_opcode_table(std::array<std::uint8_t, 2> opcodes) {
  ChipOpcodes table{};
  table[opcodes[0]] = 0x01;
  table[opcodes[1]] = 0x80;
  return table;
}

// A run of the chip's writes from pos: where it ended, with WalkEnd::limit when the
// next command is another one.
template <bool kNearEnd, typename Handler>
WalkStop walk_chip_writes(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos, std::uint64_t limit,
                         Handler& handler, const ChipOpcodes& opcodes, std::uint8_t registers) {
  constexpr std::uint8_t kLength = 3;  // opcode, register, value
  do {
    if (kNearEnd && pos + kLength > size) return {WalkEnd::cut_off, pos};
    const std::uint8_t reg = data[pos + 1];
    const auto register_byte = static_cast<std::uint8_t>((opcodes[data[pos]] & 0x80U) | reg);
    const bool go_on = reg < registers ? handler.chip_write(pos, register_byte, data[pos + 2])
                                       : handler.chip_other_register(pos, data + pos);
    if (!go_on) return {WalkEnd::handler, pos};
    pos += kLength;
  } while (pos < limit && opcodes[data[pos]] != 0);
  return {WalkEnd::limit, pos};
}

// A data block at pos, its first 7 bytes inside the loaded bytes: where the
// next command starts, with WalkEnd::limit, or where the walk stopped.
// Compared with what is left after those 7 bytes, its size cannot overflow.
template <typename Handler>
WalkStop walk_data_block(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos, Handler& handler) {
  constexpr std::uint8_t kLength = kWholeOpcodeLookup[kDataBlock].length;
  const std::uint32_t data_size = data_block_size(data + pos);
  if (data_size > size - pos - kLength) return {WalkEnd::cut_off, pos};
  if (!handle_skip(handler, pos, data + pos)) return {WalkEnd::handler, pos};
  return {WalkEnd::limit, pos + kLength + data_size};
}

// The longest fixed length among the commands of the set.
constexpr std::uint8_t longest_command(CommandSet set) {
  std::uint8_t longest = 0;
  for (const OpcodeRange& range : kOpcodeRanges) {
    if (reads(set, range)) longest = std::max(longest, range.length);
  }
  return longest;
}

// The walk up to limit. Below the end of the loaded bytes less the longest
// command, every command fits, so the stretch there runs without the check
// (kNearEnd false); a data block's data is checked wherever it starts.
template <CommandSet kSet, bool kNearEnd, WalkHandler Handler>
WalkStop walk_stretch(const std::uint8_t* data, std::uint64_t size, std::uint64_t pos, std::uint64_t limit,
                      Handler& handler) {
  [[maybe_unused]] ChipOpcodes chip_opcodes;
  [[maybe_unused]] std::uint8_t chip_registers = 0;
  if constexpr (TakesChipWrites<Handler>) {
    chip_opcodes = chip_opcode_table(handler.chip_opcodes());
    chip_registers = handler.chip_registers();
  }
  while (pos < limit) {
    const std::uint8_t opcode = data[pos];
    // The same for the chip's writes, where they take the AY writes' place:
    // the slicing of the 64 MB bench log on a YM2203 takes about a third of
    // the time it takes through the lookup (bench/README.md).
    if constexpr (TakesChipWrites<Handler>) {
      if (chip_opcodes[opcode] != 0) {
        const WalkStop run = walk_chip_writes<kNearEnd>(data, size, pos, limit, handler, chip_opcodes, chip_registers);
        if (run.end != WalkEnd::limit) return run;
        pos = run.pos;
        continue;
      }
    }
    // Most commands of a typical log are AY writes, in runs: decoded before
    // the lookup, a run at a time. Without this, on the 64 MB bench file, the
    // bare walk takes 78 ms instead of 41, the interval walk 109 instead of
    // 48 and the slicing 131 instead of 79 (processor time, fastest of 15).
    if (!TakesChipWrites<Handler> && opcode == kAyWrite) {
      constexpr std::uint8_t kLength = command_length(kAyWrite);
      WalkEnd end = WalkEnd::limit;
      do {
        if (kNearEnd && pos + kLength > size) {
          end = WalkEnd::cut_off;
          break;
        }
        if (!handle_ay_write(handler, pos, data + pos + 1)) {
          end = WalkEnd::handler;
          break;
        }
        pos += kLength;
      } while (pos < limit && data[pos] == kAyWrite);
      if (end != WalkEnd::limit) return {end, pos};
      continue;
    }
    const OpcodeInfo info = opcode_lookup<kSet>()[opcode];
    if (info.kind <= CommandKind::end) [[unlikely]] {
      return {info.kind == CommandKind::end ? WalkEnd::end_marker : WalkEnd::unknown_opcode, pos};
    }
    if (kNearEnd && pos + info.length > size) return {WalkEnd::cut_off, pos};
    if constexpr (kSet == CommandSet::whole) {
      if (info.kind == CommandKind::data_block) {
        const WalkStop block = walk_data_block(data, size, pos, handler);
        if (block.end != WalkEnd::limit) return block;
        pos = block.pos;
        continue;
      }
    }
    bool go_on = true;
    if (info.kind == CommandKind::wait) {  // the most common after AY writes
      go_on = handler.wait(pos, opcode, wait_samples<kSet>(data + pos));
    } else if (info.kind == CommandKind::short_wait) {
      go_on = handle_short_wait(handler, pos, wait_samples<kSet>(data + pos));
    } else {
      go_on = handle_skip(handler, pos, data + pos);
    }
    if (!go_on) return {WalkEnd::handler, pos};
    pos += info.length;
  }
  return {WalkEnd::limit, pos};
}

}  // namespace detail

// Walks the commands that start in [from, to), stopping at 0x66 or an
// unrecognised opcode, and hands each to the handler (see WalkHandler). pos is
// the command's absolute offset. No byte at or past the end of bytes is read:
// operands past `to` but inside the file are read as usual, and a command cut
// off by the end of the file ends the walk silently. Every walk over the data
// (the interval count, the slicing, and the slicer's second look at a frame
// too long for its buffer) decodes commands through this function alone.
//
// kSet says which commands it reads (CommandSet): a walk of the classic
// subset is compiled without a test for the commands it does not read. A
// data block is skipped whole, so a walk whose end lies inside its data ends
// past it; one whose data runs past the loaded bytes ends the walk as a
// command cut off does.
template <CommandSet kSet, WalkHandler Handler>
WalkStop walk_commands(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to, Handler& handler) {
  constexpr std::uint64_t kLongest = detail::longest_command(kSet);
  const std::uint64_t size = bytes.size();
  const std::uint64_t limit = to < size ? to : size;
  // Bytes shorter than the longest command have no stretch without the check.
  const std::uint64_t roomy = size < kLongest ? from : size - kLongest + 1 < limit ? size - kLongest + 1 : limit;
  const WalkStop stop = detail::walk_stretch<kSet, false>(bytes.data(), size, from, roomy, handler);
  if (stop.end != WalkEnd::limit) return stop;
  return detail::walk_stretch<kSet, true>(bytes.data(), size, stop.pos, limit, handler);
}

// The same for a set chosen at run time (command_set()): one choice a walk.
template <WalkHandler Handler>
WalkStop walk_commands(CommandSet set, std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to,
                       Handler& handler) {
  if (set == CommandSet::whole) return walk_commands<CommandSet::whole>(bytes, from, to, handler);
  return walk_commands<CommandSet::classic>(bytes, from, to, handler);
}

// The walk over the sound data, from data_pos up to end_pos, reading the
// commands of the state's set.
template <WalkHandler Handler>
WalkStop walk_sound_data(const ConversionState& state, Handler& handler) {
  return walk_commands(command_set(state), std::span<const std::uint8_t>(state.file_bytes), state.data_pos,
                       state.end_pos, handler);
}

}  // namespace vgm
