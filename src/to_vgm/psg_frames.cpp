#include "to_vgm/psg_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace to_vgm {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'P', 'S', 'G', 0x1A};
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint8_t kFrameStart = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;  // followed by n: 4 n frames begin
constexpr std::uint8_t kEnd = 0xFD;
constexpr std::uint8_t kLoopRegister = 14;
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

class FrameReader {
 public:
  explicit FrameReader(std::span<const std::uint8_t> file) : file_(file) {}

  PsgFrames read() {
    if (!has_magic()) return fail("not a PSG file: it does not start with \"PSG\" 0x1A");
    std::size_t at = kHeaderSize;
    while (at < file_.size() && file_[at] != kEnd && frames_.failure.empty()) at = read_command(at);
    if (!frames_.failure.empty()) return fail(std::move(frames_.failure));
    return std::move(frames_);
  }

 private:
  bool has_magic() const {
    return file_.size() >= kHeaderSize && std::equal(kMagic.begin(), kMagic.end(), file_.begin());
  }
  PsgFrames fail(std::string line) {
    frames_ = PsgFrames{};
    frames_.failure = std::move(line);
    return std::move(frames_);
  }

  // The offset of the next command.
  std::size_t read_command(std::size_t at) {
    const std::uint8_t command = file_[at];
    if (command == kFrameStart) {
      ++frames_.frame_count;
      return at + 1;
    }
    if (at + 1 >= file_.size()) {
      frames_.failure = cut_short(command, at);
    } else if (command == kSkip) {
      frames_.frame_count += 4U * file_[at + 1];
    } else if (command > kHighestRegister) {
      frames_.failure = register_too_high(command, at);
    } else {
      add_write(at);
    }
    return at + 2;
  }

  void add_write(std::size_t at) {
    if (frames_.frame_count == 0) frames_.frame_count = 1;
    const std::uint64_t frame = frames_.frame_count - 1;
    const bool opens_frame = frames_.written.empty() || frames_.written.back().index != frame;
    const bool loop_mark = opens_frame && is_loop_mark(at);
    if (loop_mark) frames_.loop_frame = frame;
    if (opens_frame || !follows_last_write(at)) {
      frames_.written.push_back({frame, file_.subspan(at, 2), loop_mark});
    } else {
      const std::span<const std::uint8_t> writes = frames_.written.back().writes;
      frames_.written.back().writes = {writes.data(), writes.size() + 2};
    }
  }

  // False after an 0xFE 0, which begins no frame but parts the writes.
  bool follows_last_write(std::size_t at) const {
    const std::span<const std::uint8_t> writes = frames_.written.back().writes;
    return writes.data() + writes.size() == file_.data() + at;
  }

  // Only the first mark counts: a later one is a write the log made.
  bool is_loop_mark(std::size_t at) const {
    return frames_.loop_frame == kNoLoop && file_[at] == kLoopRegister && file_[at + 1] == 0;
  }

  std::span<const std::uint8_t> file_;
  PsgFrames frames_;
};

}  // namespace

PsgFrames read_psg_frames(std::span<const std::uint8_t> file) { return FrameReader(file).read(); }

}  // namespace to_vgm
