#pragma once
// The song's names for a YM file: from the GD3 tag a VGM log may end with,
// or from the file's name, as 8-bit strings.
//
// The tag: its offset relative to header field 0x14, then "Gd3 ", a version,
// the byte length of the strings, and eleven UTF-16LE strings, each ended by
// a 0 character: the track's title in English and in Japanese, the game's,
// the system's and the author's, then the date, who made the file, and
// notes. A tag that any of that does not fit is damaged, and ignored.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ym {

enum class NamesSource : unsigned char { tag, file_name, damaged_tag };

// Every character in Latin-1, or, when one has no Latin-1 form, every one in
// ASCII: accents stripped, the rest '?'.
enum class NamesEncoding : unsigned char { latin1, ascii };

struct SongNames {
  std::string title;
  std::string author;
  std::string comment;  // "Game (System)", or the one of them the tag holds
  NamesSource source = NamesSource::file_name;
  NamesEncoding encoding = NamesEncoding::latin1;
  std::size_t without_latin1 = 0;  // characters that have no Latin-1 form
};

// The names of the log in file; song_name (UTF-8) is the title when it
// has no tag, or a damaged one.
SongNames song_names(std::span<const std::uint8_t> file, std::string_view song_name);

// The tag's English names as UTF-8, for a page to show them as written;
// nothing when the log has no whole tag.
struct TagNames {
  std::string title;
  std::string game;
  std::string system;
  std::string author;
};
std::optional<TagNames> tag_names(std::span<const std::uint8_t> file);

}  // namespace ym
