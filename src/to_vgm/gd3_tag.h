#pragma once
// A GD3 tag, the text block a VGM file may end with: "Gd3 ", version 1.00,
// the length of the strings, then eleven strings of UTF-16LE characters, each
// ended by a 0 character: the track's title in English and in Japanese, the
// game's, the system's and the author's, then the date, who made the file,
// and notes. Only the English title is filled in here.

#include <cstdint>
#include <string_view>
#include <vector>

namespace to_vgm {

// The tag whose English title is title, given in UTF-8; a byte that is not
// part of a valid sequence becomes U+FFFD.
std::vector<std::uint8_t> gd3_tag(std::string_view title);

}  // namespace to_vgm
