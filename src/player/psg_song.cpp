#include "player/psg_song.h"

#include <algorithm>
#include <limits>

#include "core/psg_grammar.h"

namespace player {

namespace {

using psg_grammar::Command;

// Builds the song command by command; false once a limit stops the reading.
class SongBuilder {
 public:
  bool begin_frames(std::size_t count) {
    const std::size_t room = kMaxFrames - song_.frame_starts.size();
    song_.frame_starts.insert(song_.frame_starts.end(), std::min(count, room), static_cast<std::uint32_t>(song_.writes.size()));
    return count <= room;
  }
  bool add_write(std::uint8_t reg, std::uint8_t value) {
    if (song_.frame_starts.empty() && !begin_frames(1)) return false;
    if (song_.writes.size() + 2 > std::numeric_limits<std::uint32_t>::max()) return false;
    song_.writes.push_back(reg);
    song_.writes.push_back(value);
    return true;
  }
  bool mark_loop() {
    if (song_.frame_starts.empty() && !begin_frames(1)) return false;
    song_.loop_frame = static_cast<std::int32_t>(song_.frame_starts.size() - 1);
    return true;
  }
  PsgSong take() { return std::move(song_); }

 private:
  PsgSong song_;
};

// Adds one command to the song; false once a limit stops the reading.
bool add_command(const Command& command, bool is_loop_mark, SongBuilder& song) {
  if (command.kind == Command::Kind::frames) return song.begin_frames(command.frames);
  if (is_loop_mark) return song.mark_loop();
  return song.add_write(command.code, command.value);
}

}  // namespace

// A frame ends where the next one starts, the last at the end of writes. A frame past the end
// gives an empty span, which lets the shorter of two songs be asked for frames of the longer.
std::span<const std::uint8_t> PsgSong::frame_writes(std::size_t frame) const {
  if (frame >= frame_starts.size()) return {};
  const std::size_t end = frame + 1 < frame_starts.size() ? frame_starts[frame + 1] : writes.size();
  return std::span<const std::uint8_t>(writes).subspan(frame_starts[frame], end - frame_starts[frame]);
}

PsgSong read_psg(std::span<const std::uint8_t> file) {
  const std::span<const std::uint8_t> stream = *psg_grammar::stream_of(file, psg_grammar::Header::optional);
  SongBuilder song;
  psg_grammar::LoopMarkRule loop_mark;
  std::size_t at = 0;
  bool reading = true;
  while (reading && at < stream.size()) {
    const Command command = psg_grammar::command_at(stream, at);
    at += command.size;
    // The end of the music, or a skip or a register without the byte that follows it.
    if (command.kind == Command::Kind::end || command.kind == Command::Kind::cut_short) break;
    reading = add_command(command, loop_mark.is_mark(command), song);
  }
  return song.take();
}

}  // namespace player
