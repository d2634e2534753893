/*
 * Decodes the command stream into one flat array of register,value bytes and an index of where
 * each frame begins in it. read_psg strips the header and hands each command to SongBuilder, whose
 * false return ends the loop; what was built so far is still returned. frame_writes later cuts a
 * frame back out of the two arrays.
 */
#include "player/psg_song.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/psg_codes.h"

namespace player {

namespace {

using psg_codes::kHeaderSize;
using psg_codes::kLoopRegister;
using psg_codes::kMagic;
using psg_codes::kSkip;
constexpr std::uint8_t kFrameStart = psg_codes::kEndOfFrame;
constexpr std::uint8_t kEnd = psg_codes::kEndOfMusic;

std::span<const std::uint8_t> stream_of(std::span<const std::uint8_t> file) {
  const bool has_magic = file.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), file.begin());
  if (!has_magic) return file;
  return file.size() > kHeaderSize ? file.subspan(kHeaderSize) : std::span<const std::uint8_t>();
}

// Builds the song command by command; false once a limit stops the reading.
class SongBuilder {
 public:
  // All the new frames start at the same index, so each but the last is empty for good. After 6
  // stored bytes, a skip of 2 adds eight starts of 6. Past the limit, as many as fit are added
  // before it returns false.
  bool begin_frames(std::size_t count) {
    const std::size_t room = kMaxFrames - song_.frame_starts.size();
    song_.frame_starts.insert(song_.frame_starts.end(), std::min(count, room), static_cast<std::uint32_t>(song_.writes.size()));
    return count <= room;
  }
  bool add_write(std::uint8_t reg, std::uint8_t value) {
    if (song_.frame_starts.empty() && !begin_frames(1)) return false;
    // Checked before storing, since frame starts are 32-bit indexes into writes.
    if (song_.writes.size() + 2 > std::numeric_limits<std::uint32_t>::max()) return false;
    const bool frame_empty = song_.frame_starts.back() == song_.writes.size();
    if (reg == kLoopRegister && value == 0 && frame_empty) return mark_loop();
    song_.writes.push_back(reg);
    song_.writes.push_back(value);
    return true;
  }
  PsgSong take() { return std::move(song_); }

 private:
  bool mark_loop() {
    // The first mark wins. It stores no bytes, so the frame still counts as empty afterwards.
    if (song_.loop_frame < 0) song_.loop_frame = static_cast<std::int32_t>(song_.frame_starts.size() - 1);
    return true;
  }

  PsgSong song_;
};

}  // namespace

// A frame ends where the next one starts, the last at the end of writes. A frame past the end
// gives an empty span, which lets the shorter of two songs be asked for frames of the longer.
std::span<const std::uint8_t> PsgSong::frame_writes(std::size_t frame) const {
  if (frame >= frame_starts.size()) return {};
  const std::size_t end = frame + 1 < frame_starts.size() ? frame_starts[frame + 1] : writes.size();
  return std::span<const std::uint8_t>(writes).subspan(frame_starts[frame], end - frame_starts[frame]);
}

PsgSong read_psg(std::span<const std::uint8_t> file) {
  const std::span<const std::uint8_t> stream = stream_of(file);
  SongBuilder song;
  std::size_t at = 0;
  bool reading = true;
  while (reading && at < stream.size()) {
    const std::uint8_t command = stream[at++];
    if (command == kEnd) break;
    if (command == kFrameStart) {
      reading = song.begin_frames(1);
    } else if (at >= stream.size()) {
      break;  // a skip or a register without the byte that follows it
    } else if (command == kSkip) {
      reading = song.begin_frames(4u * stream[at++]);
    } else {
      reading = song.add_write(command, stream[at++]);
    }
  }
  return song.take();
}

}  // namespace player
