#include "to_vgm/psg_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/psg_grammar.h"
#include "vgm/commands.h"

namespace to_vgm {

namespace {

using psg_codes::kHeaderSize;
using psg_grammar::Command;
// An 0xA0 write's register byte keeps bit 7 for the chip: registers 0-127 only.
constexpr std::uint8_t kHighestRegister = 0x7F;

std::string cut_short(std::uint8_t command, std::size_t offset) {
  std::array<char, 96> line{};
  std::snprintf(line.data(), line.size(), "PSG cut short: command 0x%02X at offset 0x%zX has no byte after it",
                command, offset);
  return line.data();
}

std::string register_too_high(std::uint8_t reg, std::size_t offset) {
  std::array<char, 96> line{};
  std::snprintf(line.data(), line.size(), "register 0x%02X at offset 0x%zX: a VGM write holds registers 0-127",
                reg, offset);
  return line.data();
}

class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> file) : file_(file) {}

  PsgScan scan() {
    if (!psg_grammar::stream_of(file_, psg_grammar::Header::required)) {
      return failed("not a PSG file: it does not start with \"PSG\" 0x1A");
    }
    for (std::size_t at = kHeaderSize; at < file_.size() && scan_.failure.empty();) {
      const Command command = psg_grammar::command_at(file_, at);
      if (command.kind == Command::Kind::end) break;
      scan_command(command, at);
      at += command.size;
    }
    if (!scan_.failure.empty()) return failed(std::move(scan_.failure));
    return std::move(scan_);
  }

 private:
  PsgScan failed(std::string line) {
    PsgScan failure;
    failure.failure = std::move(line);
    return failure;
  }

  void scan_command(const Command& command, std::size_t at) {
    if (command.kind == Command::Kind::cut_short) {
      scan_.failure = cut_short(command.code, at);
    } else if (command.kind == Command::Kind::frames) {
      scan_.frame_count += command.frames;
      loop_mark_.is_mark(command);
    } else if (command.code > kHighestRegister) {
      scan_.failure = register_too_high(command.code, at);
    } else {
      scan_write(command, at);
    }
  }

  void scan_write(const Command& command, std::size_t at) {
    scan_.frame_count = std::max<std::uint64_t>(scan_.frame_count, 1);
    if (loop_mark_.is_mark(command)) {
      scan_.loop_frame = scan_.frame_count - 1;
      scan_.loop_mark_at = at;
    }
    ++scan_.write_count;
  }

  std::span<const std::uint8_t> file_;
  PsgScan scan_;
  psg_grammar::LoopMarkRule loop_mark_;
};

}  // namespace

PsgScan scan_psg(std::span<const std::uint8_t> file) { return Scanner(file).scan(); }

PsgFrameCursor::PsgFrameCursor(std::span<const std::uint8_t> file, std::size_t skipped)
    : file_(file), at_(std::min(kHeaderSize, file.size())), skipped_(skipped) {}

// Inline: the conversion takes a sixth fewer instructions than with a call
// per write (bench/README.md).
inline void PsgFrameCursor::put_write(std::uint8_t reg, std::uint8_t value, std::uint8_t chip_bit,
                                      std::vector<std::uint8_t>& vgm) {
  begun_ = std::max<std::uint64_t>(begun_, 1);  // writes before any 0xFF begin frame 0
  if (at_ != skipped_) vgm.insert(vgm.end(), {vgm::kAyWrite, static_cast<std::uint8_t>(reg | chip_bit), value});
  at_ += 2;
}

// A command belongs to a later frame when it begins a frame past this one, or
// is a write after such a beginning: the cursor stops in front of it.
void PsgFrameCursor::put_frame(std::uint64_t frame, std::uint8_t chip_bit, std::vector<std::uint8_t>& vgm) {
  while (at_ < file_.size()) {
    const Command command = psg_grammar::command_at(file_, at_);
    if (command.kind == Command::Kind::end || command.kind == Command::Kind::cut_short) {
      at_ = file_.size();  // the end of the music, or a command cut short, which the scan refuses
    } else if (command.kind == Command::Kind::frames) {
      if (command.frames > 0 && begun_ > frame) return;
      begun_ += command.frames;
      at_ += command.size;
    } else {
      if (begun_ > frame + 1) return;
      put_write(command.code, command.value, chip_bit, vgm);
    }
  }
}

}  // namespace to_vgm
