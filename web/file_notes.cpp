/*
 * Builds the sentences a file's card shows, from bytes and a walk's result passed in, keeping no
 * state between calls. One path matches the leading bytes against a table of signatures and words
 * the refusal by the match and by whether the bytes came out of gzip. The other turns the point
 * where a walk stopped into an offset, a reason and the share of data left out, or an empty string
 * when nothing is to be told.
 */
#include "file_notes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace {

struct Magic {
  std::string_view bytes;
  std::size_t at;
  std::string_view seems;
};

// By the bytes each kind of file begins with (RIFF's kind at offset 8).
constexpr std::array<Magic, 11> kMagics{{
    {"\x89PNG", 0, "a PNG picture"},
    {"\xFF\xD8\xFF", 0, "a JPEG picture"},
    {"GIF8", 0, "a GIF picture"},
    {"PK\x03\x04", 0, "a ZIP archive"},
    {"%PDF", 0, "a PDF document"},
    {"ID3", 0, "an MP3 sound"},
    {"WAVE", 8, "a WAV sound"},
    {"RIFF", 0, "a RIFF file"},
    {"OggS", 0, "an Ogg sound"},
    {"fLaC", 0, "a FLAC sound"},
    {"PSG\x1A", 0, "a PSG file"},
}};

bool begins_with(std::span<const std::uint8_t> bytes, const Magic& magic) {
  // Keeps the comparison below inside the span: WAVE at offset 8 needs at least 12 bytes.
  if (bytes.size() < magic.at + magic.bytes.size()) return false;
  // The cast matters where char is signed: \x89 would be -119 there and never equal the byte 137.
  return std::equal(magic.bytes.begin(), magic.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(magic.at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// An MPEG audio frame's sync: eleven bits set.
bool is_mpeg_audio(std::span<const std::uint8_t> bytes) {
  // FF FB passes, as FB & E0 is E0; a second byte of FF is turned down though its top bits are
  // set.
  return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && bytes[1] != 0xFF;
}

std::string seems(std::span<const std::uint8_t> bytes) {
  // The first match wins, so WAVE has to stand before RIFF in the table: a WAV file begins with
  // RIFF too.
  for (const Magic& magic : kMagics) {
    if (begins_with(bytes, magic)) return std::string(magic.seems);
  }
  return is_mpeg_audio(bytes) ? "an MP3 sound" : "";
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion never shifts the places still to come: 1234567 gets a
  // comma at 4, then at 1, giving 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// For unknown_opcode and cut_off, stop.pos must lie inside file_bytes, as the byte there is read;
// the last sentence reads none.
std::string why_stopped(const ConversionState& state, vgm::WalkStop stop) {
  const std::size_t pos = static_cast<std::size_t>(stop.pos);
  if (stop.end == vgm::WalkEnd::unknown_opcode) {
    char text[96];
    std::snprintf(text, sizeof text, "command %02X there is one this conversion does not read", state.file_bytes[pos]);
    return text;
  }
  if (stop.end == vgm::WalkEnd::cut_off) {
    return state.file_bytes[pos] == 0x67 ? "the data block there runs past the end of the file"
                                         : "the command there is cut by the end of the file";
  }
  return "the file ends there, before the end of the data its header declares";
}

}  // namespace

std::string not_vgm_note(std::span<const std::uint8_t> bytes, bool gzip) {
  if (bytes.empty()) return gzip ? "This file is gzip that holds nothing: choose the .vgz file again, or a good copy of it."
                                 : "This file is empty: choose the VGM log again, or a good copy of it.";
  const std::string kind = seems(bytes);
  // Compares with the table's own wording, so a change to that entry has to be made here as well.
  if (kind == "a PSG file") return "This file seems to be a PSG file, not a VGM log: name it .psg and the page plays it as it is.";
  if (gzip) return "This file is gzip, but what it holds is not a VGM log: choose a .vgz file that holds one.";
  if (!kind.empty()) return "This file seems to be " + kind + ", not a VGM log: choose a .vgm or .vgz file.";
  return "This file is not a VGM log (a VGM log begins with \"Vgm \"): choose a .vgm or .vgz file.";
}

std::string walk_stop_note(const ConversionState& state, vgm::WalkStop stop) {
  if (stop.end == vgm::WalkEnd::end_marker || stop.end == vgm::WalkEnd::handler) return "";
  if (stop.end == vgm::WalkEnd::limit && stop.pos >= state.end_pos) return "";
  // The log's data run to the end its header declares, whether the file holds it or not.
  const std::uint64_t end = state.end_pos;
  // Keeps both unsigned subtractions from wrapping and the divisor above 0.
  if (stop.pos >= end || state.data_pos >= end) return "";
  const std::uint64_t left_out = end - stop.pos;
  const std::uint64_t data = end - state.data_pos;
  char share[16];
  // With data from 256 to 4352 and a stop at 3328, 1,024 of 4,096 bytes are left out: 25%.
  std::snprintf(share, sizeof share, "%.0f%%", 100.0 * static_cast<double>(left_out) / static_cast<double>(data));
  return "The conversion stopped at offset " + hex(stop.pos) + ": " + why_stopped(state, stop) + ". The PSG files leave out the " +
         grouped(left_out) + " bytes from there on, " + share + " of the log's " + grouped(data) + " bytes of data.";
}
