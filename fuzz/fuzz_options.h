#pragma once
// The options of a fuzz input: its first bytes, in front of the VGM (or
// gzip) bytes, choose any of --keep-time, --ssg, --clock=, --rate=,
// --timing, --compact, --sn76489 and --sn-noise=own-chip, with values drawn
// from the bytes that follow:
//
//   1 byte    flags (Flag)
//   4 bytes   with --clock=: Hz, little-endian, its top two bits dropped: 0 is
//             the one value the command line refuses
//   4 bytes   with --rate=: Hz and thousandths, little-endian 16 bits each,
//             taken modulo 44101 and 1000: 0.000 and above 44100 are refused
//   the rest  the file
//
// Read by the fuzz target, written by the corpus generator.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzz_options {

enum Flag : std::uint8_t {
  kKeepTime = 1,
  kSsg = 2,
  kClock = 4,
  kRate = 8,
  kTiming = 16,
  kCompact = 32,
  kSn76489 = 64,
  kSnOwnChip = 128,  // --sn-noise=own-chip, with kSn76489 or without (refused then)
};

struct Choice {
  std::uint8_t flags = 0;
  std::uint32_t clock = 0;
  std::uint16_t hz = 0;
  std::uint16_t thousandths = 0;
};

inline void put_u16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8U));
}

// The prefix that asks for choice, in front of file.
inline std::vector<std::uint8_t> with_options(const Choice& choice, const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> bytes{choice.flags};
  if ((choice.flags & kClock) != 0) {
    put_u16(bytes, static_cast<std::uint16_t>(choice.clock));
    put_u16(bytes, static_cast<std::uint16_t>(choice.clock >> 16U));
  }
  if ((choice.flags & kRate) != 0) {
    put_u16(bytes, choice.hz);
    put_u16(bytes, choice.thousandths);
  }
  bytes.insert(bytes.end(), file.begin(), file.end());
  return bytes;
}

// The command line's options the prefix of input asks for, and the file
// after it; nothing when input ends inside its prefix.
struct Parsed {
  std::vector<std::string> options;
  std::span<const std::uint8_t> file;
};

inline std::optional<Parsed> parse(std::span<const std::uint8_t> input) {
  if (input.empty()) return std::nullopt;
  const std::uint8_t flags = input[0];
  std::size_t used = 1;
  const auto take_u16 = [&]() -> std::optional<unsigned> {
    if (input.size() - used < 2) return std::nullopt;
    const unsigned value = input[used] | static_cast<unsigned>(input[used + 1]) << 8U;
    used += 2;
    return value;
  };
  Parsed parsed;
  if ((flags & kKeepTime) != 0) parsed.options.emplace_back("--keep-time");
  if ((flags & kSsg) != 0) parsed.options.emplace_back("--ssg");
  if ((flags & kTiming) != 0) parsed.options.emplace_back("--timing");
  if ((flags & kCompact) != 0) parsed.options.emplace_back("--compact");
  if ((flags & kSn76489) != 0) parsed.options.emplace_back("--sn76489");
  if ((flags & kSnOwnChip) != 0) parsed.options.emplace_back("--sn-noise=own-chip");
  if ((flags & kClock) != 0) {
    const auto low = take_u16();
    const auto high = take_u16();
    if (!low || !high) return std::nullopt;
    parsed.options.push_back("--clock=" + std::to_string((*low | *high << 16U) & 0x3FFFFFFFU));
  }
  if ((flags & kRate) != 0) {
    const auto hz = take_u16();
    const auto thousandths = take_u16();
    if (!hz || !thousandths) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "--rate=%u.%03u", *hz % 44101U, *thousandths % 1000U);
    parsed.options.emplace_back(text);
  }
  parsed.file = input.subspan(used);
  return parsed;
}

}  // namespace fuzz_options
