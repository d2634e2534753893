#pragma once
// The grammar of a PSG file, for every part that reads one (the player, the
// way back to VGM, the fuzz target's check of what the encoders wrote): the
// header, one tokenizer of the stream, and the rule of the loop mark. Each
// reader keeps its own leniency: what it does with a file without the
// header, a register past those it takes, a command cut short.
//
// The file: "PSG" 0x1A and twelve more header bytes, then the stream. In
// the stream, 0xFF begins a frame, 0xFE n begins 4 n frames, 0xFD ends the
// music, and a byte r below 0xFD is a register number followed by its
// value. Writes before any 0xFF begin frame 0 themselves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/psg_codes.h"

namespace psg_grammar {

// How a reader takes a file that does not start with a whole header.
enum class Header : std::uint8_t {
  required,  // refused: not a PSG file
  optional,  // a file without the magic is a bare stream; one with the magic cut short holds none
};

// The stream of file, after its 16-byte header; nothing when the reader
// refuses the file. The magic alone says whether a file has a header.
inline std::optional<std::span<const std::uint8_t>> stream_of(std::span<const std::uint8_t> file, Header header) {
  using psg_codes::kHeaderSize;
  using psg_codes::kMagic;
  const bool has_magic = file.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), file.begin());
  if (has_magic && file.size() >= kHeaderSize) return file.subspan(kHeaderSize);
  if (header == Header::required) return std::nullopt;
  if (has_magic) return std::span<const std::uint8_t>();
  return file;
}

struct Command {
  enum class Kind : std::uint8_t {
    frames,     // 0xFF, or 0xFE n
    write,      // register code, then value
    end,        // 0xFD: nothing after it is music
    cut_short,  // a register or 0xFE without the byte that follows it
  };
  Kind kind;
  std::uint8_t code;     // the command's first byte: a write's register
  std::uint8_t value;    // a write's value, a skip's n; 0 for the others
  std::uint32_t frames;  // frames begun: 1 for 0xFF, 4 n for 0xFE n, else 0
  std::uint8_t size;     // bytes the command takes

  bool is_write() const { return kind == Kind::write; }
};

// The command at offset at of stream (at < stream.size()).
inline Command command_at(std::span<const std::uint8_t> stream, std::size_t at) {
  const std::uint8_t code = stream[at];
  if (code == psg_codes::kEndOfFrame) return {Command::Kind::frames, code, 0, 1, 1};
  if (code == psg_codes::kEndOfMusic) return {Command::Kind::end, code, 0, 0, 1};
  if (at + 1 >= stream.size()) return {Command::Kind::cut_short, code, 0, 0, 1};
  const std::uint8_t second = stream[at + 1];
  if (code == psg_codes::kSkip) return {Command::Kind::frames, code, second, 4U * second, 2};
  return {Command::Kind::write, code, second, 0, 2};
}

// The loop mark: the first write of 0 to R14 that opens a frame (no write of
// that frame before it) marks its frame as the loop frame; it is a mark, not
// a write. tickdump writes one mark at most, and every other R14 write, a
// later one that opens a frame too, is a write of the log, kept as written.
class LoopMarkRule {
 public:
  // Told of every command in order: true for the one write that is the mark.
  bool is_mark(const Command& command) {
    if (command.frames > 0) frame_opened_ = false;
    if (!command.is_write()) return false;
    const bool mark = !found_ && !frame_opened_ && command.code == psg_codes::kLoopRegister && command.value == 0;
    if (mark) found_ = true;
    frame_opened_ = true;
    return mark;
  }

 private:
  bool found_ = false;
  bool frame_opened_ = false;  // a write of the current frame came before
};

}  // namespace psg_grammar
