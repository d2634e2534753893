/*
 * Reads the GD3 strings of a VGM log and turns them into a YM file's 8-bit names or a page's UTF-8
 * names. Both public functions go through read_tag, which finds the tag, checks its bounds and
 * decodes its strings to code points, or gives nothing when a check fails. Code points are the
 * common form: the fallback title is decoded to them too, so one encoding can be chosen over
 * title, author and comment together before a byte is written.
 */
#include "ym/gd3_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ym {

namespace {

using Text = std::vector<char32_t>;  // code points

constexpr std::size_t kTagOffsetField = 0x14;  // relative to itself
constexpr std::size_t kTagHead = 12;           // "Gd3 ", version, length
constexpr std::size_t kTagStrings = 11;
constexpr char32_t kReplacement = 0xFFFD;

// The English strings among the eleven.
constexpr std::size_t kTrack = 0;
constexpr std::size_t kGame = 2;
constexpr std::size_t kSystem = 4;
constexpr std::size_t kAuthor = 6;

// The caller must have checked that four bytes exist at at. The top byte is widened before its
// shift, since 0x80 or more shifted by 24 does not fit an int.
std::uint32_t u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8U | bytes[at + 2] << 16U) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24U;
}

// The strings' bytes, when the header points at a whole tag.
std::optional<std::span<const std::uint8_t>> tag_strings(std::span<const std::uint8_t> file) {
  if (file.size() < kTagOffsetField + 4) return std::nullopt;
  // Summed in 64 bits, so an offset near 0xFFFFFFFF cannot wrap where size_t has 32. An offset of
  // 0x100 puts the tag at 0x114.
  const std::uint64_t at = kTagOffsetField + std::uint64_t{u32le(file, kTagOffsetField)};
  if (at + kTagHead > file.size()) return std::nullopt;
  const auto start = static_cast<std::size_t>(at);
  if (file[start] != 'G' || file[start + 1] != 'd' || file[start + 2] != '3' || file[start + 3] != ' ') {
    return std::nullopt;
  }
  const std::uint64_t length = u32le(file, start + 8);
  // The check of the head above keeps this subtraction from going below zero.
  if (length > file.size() - start - kTagHead) return std::nullopt;
  return file.subspan(start + kTagHead, static_cast<std::size_t>(length));
}

// UTF-16LE units up to the terminating 0 into text; false when no 0 ends
// them. An unpaired surrogate becomes U+FFFD.
bool read_string(std::span<const std::uint8_t> bytes, std::size_t& at, Text& text) {
  auto unit = [&](std::size_t i) { return static_cast<char32_t>(bytes[i] | bytes[i + 1] << 8U); };
  while (at + 2 <= bytes.size()) {
    const char32_t first = unit(at);
    at += 2;
    if (first == 0) return true;
    const bool high = first >= 0xD800 && first < 0xDC00;
    // at already stands past first here, so this looks at the next unit without consuming it.
    const bool low_follows = at + 2 <= bytes.size() && unit(at) >= 0xDC00 && unit(at) < 0xE000;
    if (high && low_follows) {
      // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      text.push_back(0x10000 + ((first - 0xD800) << 10U) + (unit(at) - 0xDC00));
      at += 2;
    } else {
      // Only the lone surrogate is consumed; the unit after it is read on its own in the next
      // round.
      text.push_back(first >= 0xD800 && first < 0xE000 ? kReplacement : first);
    }
  }
  return false;
}

std::optional<std::array<Text, kTagStrings>> read_tag(std::span<const std::uint8_t> file) {
  const auto strings = tag_strings(file);
  if (!strings) return std::nullopt;
  std::array<Text, kTagStrings> texts;
  std::size_t at = 0;
  // at carries on from string to string, so an empty one still takes its two zero bytes. Bytes
  // left after the eleventh are ignored.
  for (Text& text : texts) {
    if (!read_string(*strings, at, text)) return std::nullopt;
  }
  return texts;
}

// UTF-8 to code points; a byte that is not part of a valid sequence becomes U+FFFD.
Text decoded_utf8(std::string_view utf8) {
  Text text;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    // Length 0 marks a byte that cannot lead a sequence, such as a stray continuation byte.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5U) == 6 ? 2 : (lead >> 4U) == 14 ? 3 : (lead >> 3U) == 30 ? 4 : 0;
    // The shifted mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2 to 4. C3 A9
    // gives 3, then 3 << 6 | 0x29 = U+00E9.
    char32_t point = length == 1 ? lead : lead & (0x7FU >> length);
    bool valid = length != 0 && at + length <= utf8.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(utf8[at + i]);
      valid = (next & 0xC0U) == 0x80;
      point = point << 6U | (next & 0x3FU);
    }
    text.push_back(valid ? point : kReplacement);
    // After a bad sequence only one byte is skipped, so a good character right behind it is still
    // found.
    at += valid ? length : 1;
  }
  return text;
}

// The closest ASCII letter of U+00C0 to U+017F with its accent stripped; '?'
// where there is none (Æ, ß, Œ, ...).
constexpr std::string_view kBaseLetters =
    "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"  // U+00C0..U+00FF
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLl"  // U+0100..U+0142
    "NnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";      // U+0143..U+017F
// Keeps the lookup in ascii_of within the table: one letter for each of the 192 points.
static_assert(kBaseLetters.size() == 0x180 - 0xC0);

char ascii_of(char32_t point) {
  if (point < 0x80) return static_cast<char>(point);
  if (point == 0xA0) return ' ';  // no-break space
  if (point >= 0xC0 && point < 0x180) return kBaseLetters[point - 0xC0];
  return '?';
}

// Writes one byte a character. Latin-1 needs every point at or below 0xFF, as the cast drops
// higher bits; song_names counts them first.
std::string eight_bit(const Text& text, NamesEncoding encoding) {
  std::string bytes;
  for (const char32_t point : text) {
    bytes += encoding == NamesEncoding::latin1 ? static_cast<char>(static_cast<unsigned char>(point)) : ascii_of(point);
  }
  return bytes;
}

Text joined(const Text& game, const Text& system) {
  if (game.empty() || system.empty()) return game.empty() ? system : game;
  Text text = game;
  text.insert(text.end(), {U' ', U'('});
  text.insert(text.end(), system.begin(), system.end());
  text.push_back(U')');
  return text;
}

Text ascii_text(std::string_view text) { return {text.begin(), text.end()}; }

// Takes points up to U+10FFFF, the highest a surrogate pair gives. U+20AC becomes E2 82 AC.
std::string utf8(const Text& text) {
  std::string bytes;
  auto put = [&](char32_t bits) { bytes += static_cast<char>(static_cast<unsigned char>(bits)); };
  for (const char32_t point : text) {
    if (point < 0x80) {
      put(point);
    } else if (point < 0x800) {
      put(0xC0 | point >> 6U);
      put(0x80 | (point & 0x3FU));
    } else if (point < 0x10000) {
      put(0xE0 | point >> 12U);
      put(0x80 | (point >> 6U & 0x3FU));
      put(0x80 | (point & 0x3FU));
    } else {
      put(0xF0 | point >> 18U);
      put(0x80 | (point >> 12U & 0x3FU));
      put(0x80 | (point >> 6U & 0x3FU));
      put(0x80 | (point & 0x3FU));
    }
  }
  return bytes;
}

}  // namespace

SongNames song_names(std::span<const std::uint8_t> file, std::string_view song_name) {
  SongNames names;
  // A zero offset means no tag, so the file's name is used without calling the tag damaged.
  const bool header_names_a_tag = file.size() >= kTagOffsetField + 4 && u32le(file, kTagOffsetField) != 0;
  const auto tag = header_names_a_tag ? read_tag(file) : std::nullopt;
  std::array<Text, 3> texts{decoded_utf8(song_name), {}, ascii_text("converted from VGM by tickdump")};
  names.source = header_names_a_tag ? NamesSource::damaged_tag : NamesSource::file_name;
  if (tag) {
    texts = {(*tag)[kTrack], (*tag)[kAuthor], joined((*tag)[kGame], (*tag)[kSystem])};
    names.source = NamesSource::tag;
  }
  for (const Text& text : texts) {
    // One such character in any of the three texts turns them all to ASCII, so an é elsewhere
    // becomes e. U+FFFD from a bad sequence counts too.
    for (const char32_t point : text) names.without_latin1 += point > 0xFF ? 1 : 0;
  }
  names.encoding = names.without_latin1 == 0 ? NamesEncoding::latin1 : NamesEncoding::ascii;
  names.title = eight_bit(texts[0], names.encoding);
  names.author = eight_bit(texts[1], names.encoding);
  names.comment = eight_bit(texts[2], names.encoding);
  return names;
}

// A zero offset needs no test here: it points back at its own field, whose zero bytes fail the
// signature check.
std::optional<TagNames> tag_names(std::span<const std::uint8_t> file) {
  const auto tag = read_tag(file);
  if (!tag) return std::nullopt;
  return TagNames{utf8((*tag)[kTrack]), utf8((*tag)[kGame]), utf8((*tag)[kSystem]), utf8((*tag)[kAuthor])};
}

}  // namespace ym
