/*
 * Turns a UTF-8 title into a finished tag. Each character is decoded to a code point and
 * re-encoded at once as little-endian UTF-16. The strings are built whole before the tag is
 * assembled, because their size is written ahead of them. Malformed input never stops the work: it
 * leaves replacement characters.
 */
#include "to_vgm/gd3_tag.h"

#include <array>
#include <cstddef>

namespace to_vgm {

namespace {

constexpr std::uint32_t kGd3Version = 0x100;
constexpr int kStringCount = 11;
constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes taken
};

// The sequence's length from its first byte; 0 for a byte no sequence starts with.
std::size_t sequence_length(std::uint8_t first) {
  if (first < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so two-byte sequences start at 0xC2.
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// One character of text from at: overlong forms, surrogates and code points
// past U+10FFFF are refused as invalid.
Decoded decode_utf8(std::string_view text, std::size_t at) {
  const auto first = static_cast<std::uint8_t>(text[at]);
  const std::size_t length = sequence_length(first);
  // Checked before the loop, so that text[at + i] stays inside the view.
  if (length == 0 || at + length > text.size()) return {kReplacement, 1};
  if (length == 1) return {first, 1};
  // The mask drops the length bits: E3 81 82 starts from 3, then gives 0xC1 and 0x3042.
  char32_t code_point = first & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    // Takes one byte only, so the byte that broke the sequence is decoded afresh.
    if ((next & 0xC0U) != 0x80U) return {kReplacement, 1};
    code_point = code_point << 6U | (next & 0x3FU);
  }
  // Lowest code point allowed, indexed by length: E0 80 80 gives 0, below 0x800, and is refused.
  constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
  const bool invalid = code_point < kLeast[length] || code_point > 0x10FFFF ||
                       (code_point >= 0xD800 && code_point <= 0xDFFF);
  return invalid ? Decoded{kReplacement, 1} : Decoded{code_point, length};
}

void put_u16(std::vector<std::uint8_t>& bytes, std::uint32_t unit) {
  bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(unit >> 8U));
}

void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  put_u16(bytes, value & 0xFFFF);
  put_u16(bytes, value >> 16U);
}

// Code points past U+FFFF take a surrogate pair.
void put_utf16(std::vector<std::uint8_t>& bytes, char32_t code_point) {
  if (code_point < 0x10000) return put_u16(bytes, code_point);
  const char32_t above = code_point - 0x10000;
  // U+1F600 leaves 0xF600 above, which gives D83D, then DE00.
  put_u16(bytes, 0xD800 + (above >> 10U));
  put_u16(bytes, 0xDC00 + (above & 0x3FFU));
}

std::vector<std::uint8_t> utf16_strings(std::string_view title) {
  std::vector<std::uint8_t> strings;
  for (std::size_t at = 0; at < title.size();) {
    const Decoded decoded = decode_utf8(title, at);
    put_utf16(strings, decoded.code_point);
    at += decoded.length;
  }
  for (int i = 0; i < kStringCount; ++i) put_u16(strings, 0);  // the title's end, then ten empty strings
  return strings;
}

}  // namespace

std::vector<std::uint8_t> gd3_tag(std::string_view title) {
  const std::vector<std::uint8_t> strings = utf16_strings(title);
  std::vector<std::uint8_t> tag{'G', 'd', '3', ' '};
  put_u32(tag, kGd3Version);
  // Counted in bytes, terminators included: the title "A" gives 2 + 22 = 24.
  put_u32(tag, static_cast<std::uint32_t>(strings.size()));
  tag.insert(tag.end(), strings.begin(), strings.end());
  return tag;
}

}  // namespace to_vgm
