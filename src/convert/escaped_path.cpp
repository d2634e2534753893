#include "convert/escaped_path.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// In a run over several files a backslash in a path is doubled too, so that
// no name, whatever bytes it holds, can pass for another or for a line of
// the report.
bool escape_backslashes = false;

#ifdef _WIN32
// A separator there, and Windows names hold no control characters: no
// escape can be confused with a backslash of the name itself.
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

// The well-formed UTF-8 character at the start of bytes: its length and code
// point, or a length of 0 when the first byte starts none.
struct Character {
  std::size_t length = 0;
  char32_t code = 0;
};

Character decode_utf8(std::string_view bytes) {
  const unsigned lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned low = 0x80;   // the range of the second byte: no overlong forms,
  unsigned high = 0xBF;  // no surrogates, nothing past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = static_cast<unsigned char>(bytes[i]);
    if (next < (i == 1 ? low : 0x80U) || next > (i == 1 ? high : 0xBFU)) return {};
    code = code << 6U | (next & 0x3FU);
  }
  return {length, code};
}

// Characters a terminal acts on rather than shows: C0 and C1 controls, DEL,
// and every bidirectional formatting character (the Arabic letter mark, the
// left-to-right and right-to-left marks, the embeddings, overrides and
// isolates), which can make a name read as another.
bool is_control(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string hex_escape(const char* format, unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The character at the start of bytes as it is printed, and its length in
// bytes: a byte that starts no character as \xHH, a control as \n, \t, \r,
// \xHH or \uHHHH.
std::pair<std::string, std::size_t> escaped_character(std::string_view bytes, bool escape_backslash) {
  const Character character = decode_utf8(bytes);
  if (character.length == 0) return {hex_escape("\\x%02X", static_cast<unsigned char>(bytes[0])), 1};
  if (character.code == '\n') return {"\\n", 1};
  if (character.code == '\t') return {"\\t", 1};
  if (character.code == '\r') return {"\\r", 1};
  if (character.code == '\\' && escape_backslash) return {"\\\\", 1};
  if (!is_control(character.code)) return {std::string(bytes.substr(0, character.length)), character.length};
  if (character.code < 0x80) return {hex_escape("\\x%02X", static_cast<unsigned>(character.code)), 1};
  return {hex_escape("\\u%04X", static_cast<unsigned>(character.code)), character.length};
}

// The path as it is printed, one piece per character.
std::vector<std::string> escaped_pieces(const std::string& path) {
  std::vector<std::string> pieces;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto [piece, length] = escaped_character(rest, kEscapeBackslash && escape_backslashes);
    pieces.push_back(std::move(piece));
    rest.remove_prefix(length);
  }
  return pieces;
}

}  // namespace

std::string escaped_path(const std::string& path) {
  std::string escaped;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto [piece, length] = escaped_character(rest, kEscapeBackslash && escape_backslashes);
    escaped += piece;
    rest.remove_prefix(length);
  }
  return escaped;
}

std::string escaped_tail(const std::string& path, std::size_t longest) {
  constexpr std::string_view kCut = "...";
  const std::vector<std::string> pieces = escaped_pieces(path);
  std::size_t length = 0;
  for (const std::string& piece : pieces) length += piece.size();
  std::size_t first = 0;
  if (length > longest) {
    first = pieces.size();
    length = kCut.size();
    while (first > 0 && length + pieces[first - 1].size() <= longest) length += pieces[--first].size();
  }
  std::string tail(first > 0 ? kCut : "");
  for (std::size_t i = first; i < pieces.size(); ++i) tail += pieces[i];
  return tail;
}

void print_paths_escaped(bool escaped) { escape_backslashes = escaped; }
