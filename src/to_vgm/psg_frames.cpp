#include "to_vgm/psg_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/psg_codes.h"
#include "vgm/commands.h"

namespace to_vgm {

namespace {

using psg_codes::kHeaderSize;
using psg_codes::kLoopRegister;
using psg_codes::kMagic;
using psg_codes::kSkip;
constexpr std::uint8_t kFrameStart = psg_codes::kEndOfFrame;
constexpr std::uint8_t kEnd = psg_codes::kEndOfMusic;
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

bool has_magic(std::span<const std::uint8_t> file) {
  return file.size() >= kHeaderSize && std::equal(kMagic.begin(), kMagic.end(), file.begin());
}

class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> file) : file_(file) {}

  PsgScan scan() {
    if (!has_magic(file_)) return failed("not a PSG file: it does not start with \"PSG\" 0x1A");
    std::size_t at = kHeaderSize;
    while (at < file_.size() && file_[at] != kEnd && scan_.failure.empty()) at = scan_command(at);
    if (!scan_.failure.empty()) return failed(std::move(scan_.failure));
    return std::move(scan_);
  }

 private:
  PsgScan failed(std::string line) {
    PsgScan failure;
    failure.failure = std::move(line);
    return failure;
  }

  // The offset of the next command.
  std::size_t scan_command(std::size_t at) {
    const std::uint8_t command = file_[at];
    if (command == kFrameStart) {
      ++scan_.frame_count;
      return at + 1;
    }
    if (at + 1 >= file_.size()) {
      scan_.failure = cut_short(command, at);
    } else if (command == kSkip) {
      scan_.frame_count += 4U * file_[at + 1];
    } else if (command > kHighestRegister) {
      scan_.failure = register_too_high(command, at);
    } else {
      scan_write(at);
    }
    return at + 2;
  }

  void scan_write(std::size_t at) {
    scan_.frame_count = std::max<std::uint64_t>(scan_.frame_count, 1);
    const std::uint64_t frame = scan_.frame_count - 1;
    if (frame != last_written_frame_ && is_loop_mark(at)) {
      scan_.loop_frame = frame;
      scan_.loop_mark_at = at;
    }
    last_written_frame_ = frame;
    ++scan_.write_count;
  }

  // Only the first mark counts: a later one is a write the log made.
  bool is_loop_mark(std::size_t at) const {
    return scan_.loop_frame == kNoLoop && file_[at] == kLoopRegister && file_[at + 1] == 0;
  }

  std::span<const std::uint8_t> file_;
  PsgScan scan_;
  std::uint64_t last_written_frame_ = kNoLoop;  // none yet
};

}  // namespace

PsgScan scan_psg(std::span<const std::uint8_t> file) { return Scanner(file).scan(); }

PsgFrameCursor::PsgFrameCursor(std::span<const std::uint8_t> file, std::size_t skipped)
    : file_(file), at_(std::min(kHeaderSize, file.size())), skipped_(skipped) {}

// Inline: the conversion takes a sixth fewer instructions than with a call
// per write (bench/README.md).
inline void PsgFrameCursor::put_write(std::uint8_t chip_bit, std::vector<std::uint8_t>& vgm) {
  begun_ = std::max<std::uint64_t>(begun_, 1);  // writes before any 0xFF begin frame 0
  if (at_ != skipped_) vgm.insert(vgm.end(), {vgm::kAyWrite, static_cast<std::uint8_t>(file_[at_] | chip_bit), file_[at_ + 1]});
  at_ += 2;
}

// A command belongs to a later frame when it begins a frame past this one, or
// is a write after such a beginning: the cursor stops in front of it.
void PsgFrameCursor::put_frame(std::uint64_t frame, std::uint8_t chip_bit, std::vector<std::uint8_t>& vgm) {
  while (at_ < file_.size()) {
    const std::uint8_t command = file_[at_];
    if (command == kEnd || (command != kFrameStart && at_ + 1 >= file_.size())) {
      at_ = file_.size();  // the end of the music, or a command cut short, which the scan refuses
    } else if (command == kFrameStart || command == kSkip) {
      const unsigned frames = command == kFrameStart ? 1 : 4U * file_[at_ + 1];
      if (frames > 0 && begun_ > frame) return;
      begun_ += frames;
      at_ += command == kFrameStart ? 1 : 2;
    } else {
      if (begun_ > frame + 1) return;
      put_write(chip_bit, vgm);
    }
  }
}

}  // namespace to_vgm
