#pragma once
// A PSG stream that plays as StreamEncoder's does, in fewer bytes: writes
// that change nothing on the chip are left out, and runs of frame ends take
// the skip code.
//
// - R0-R12: a frame keeps only its last write to each, and drops that one
//   too when it leaves the register as it was, compared in the bits the
//   register has. Until a register's first write its value is unknown (a
//   player may start on a chip in any state), so that write is kept.
// - R13 writes are all kept: each restarts the envelope. Writes to R14 and
//   above are kept as the log wrote them.
// - The kept writes keep their order; all of a frame's writes reach the chip
//   at the frame's start, so leaving some out moves none of the others.
// - At the loop frame the registers count as unknown again: the first write
//   of each register at or after it is kept, even one that changes nothing
//   on the first pass, since each return there finds what the song's end
//   left. Every pass then plays as the plain stream's, which carries the
//   end's values into the loop as a VGM player playing the log does; no
//   register is written that the log does not write. A player of two files
//   returns to the loop frame of either on both, so the other chip's stream
//   forgets its registers there too.
// - A write of 0 to R14 as a frame's first write marks the loop frame for a
//   player: when the writes dropped in front of one left it first, the
//   register the frame wrote first goes in front of it, with the value the
//   frame leaves in it.
// - k frame ends in a row: 0xFE n for each 4 n of them (n up to 255), an
//   0xFF for each of the rest. The stream holds as many frames as the plain
//   one: frame ends whose frames lost all their writes are written even at
//   the end of the stream.
//
// The slicer may append writes to the frame it handed over last (a frame
// that outgrows its buffer, the last frame kept in time): most frames go
// straight into the sink's reserved room, committed when the next one
// starts, and go back to being held, and compared again, when more writes
// come. The others (the loop frames, a run of frame ends, a long frame) are
// held and encoded once the next frame starts, or at finish().

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/conversion_state.h"
#include "core/psg_codes.h"
#include "output/sink.h"
#include "slicer/frame_consumer.h"

namespace compact {

// The registers whose writes may be dropped: R0-R12.
inline constexpr std::uint8_t kComparedRegisters = 13;
// The registers as the chip holds them, in the bits each has; kUnknown
// before a register's first write, which then differs from every value. Past
// R12: one element that stays unknown, for R13 and above to compare with, and
// a spare one that takes the values of theirs and of the writes before a
// register's last in a frame.
inline constexpr std::uint16_t kUnknown = 0x100;
inline constexpr std::uint8_t kAlwaysUnknown = 13;
inline constexpr std::uint8_t kSpareElement = 15;
using Registers = std::array<std::uint16_t, 16>;

// Indexed by register byte, so that a write's comparison takes no branch: the
// bits the register has on the chip (bits 0-7), the element it is compared
// with (8-11), the one that takes its value (12-15), and its bit in a
// register set (16-28; none past R12).
constexpr std::array<std::uint32_t, 256> register_entries() {
  // Tone periods of 12 bits, a noise period of 5, the mixer, amplitudes of 5
  // (the envelope bit and 4 of level), the envelope period of 16.
  constexpr std::array<std::uint8_t, kComparedRegisters> kBits{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                                               0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF};
  std::array<std::uint32_t, 256> entries{};
  for (std::uint32_t reg = 0; reg < entries.size(); ++reg) {
    const bool compared = reg < kComparedRegisters;
    entries[reg] = compared ? kBits[reg] | reg << 8 | reg << 12 | 1u << (16 + reg)
                            : 0xFFu | kAlwaysUnknown << 8 | kSpareElement << 12;
  }
  return entries;
}

inline constexpr std::array<std::uint32_t, 256> kRegisterEntries = register_entries();

// From the frame's last write to its first, so that the last write to each
// register is met first: each write is copied in front of those kept, ending
// at `end`, and counts as kept or not without a branch (whether a write
// changes its register, or is its register's last, follows the music, which
// no prediction follows). Returns the bytes kept, and the registers of
// R0-R12 written, kept or not, in `written`; `end` has room for all of the
// writes in front of it.
[[gnu::always_inline]] inline std::size_t keep_changing_writes(const std::uint8_t* writes, std::size_t pairs,
                                                               std::uint8_t* end, Registers& registers,
                                                               unsigned& written) {
  std::uint8_t* at = end;
  std::uint32_t met = 0;  // the registers whose last write in the frame has been met, in bits 16-28
  for (const std::uint8_t* write = writes + 2 * pairs; write != writes;) {
    write -= 2;
    std::memcpy(at - 2, write, 2);
    const std::uint32_t entry = kRegisterEntries[write[0]];
    const auto value = static_cast<std::uint16_t>(write[1] & entry);
    const std::uint32_t before_last = 0u - static_cast<std::uint32_t>((met & entry) >> 16 != 0);
    met |= entry;
    const bool keep = (before_last == 0) & (registers[(entry >> 8) & 0xF] != value);
    registers[((entry >> 12) | before_last) & 0xF] = value;
    at -= 2 * static_cast<std::size_t>(keep);
  }
  written = met >> 16;
  return static_cast<std::size_t>(end - at);
}

}  // namespace compact

class CompactEncoder {
 public:
  explicit CompactEncoder(OutputSink& sink) : sink_(sink), kept_(2 + kFrameReadAhead + kShortFrame) {}

  // Puts the frame held so far, and puts this one in place, or holds it.
  [[gnu::always_inline]] void add_frame(const FrameRecord& record) {
    const std::int64_t ends = static_cast<std::int64_t>(frame_ends_) + record.frame - last_frame_;
    if (general_ || record.loop || ends > kMostEndsInPlace || record.writes.size() > kShortFrame) [[unlikely]] {
      return add_frame_in_general(record);
    }
    put_in_place(record, static_cast<std::size_t>(ends));
  }
  // More writes of the frame held.
  void add_writes(std::span<const std::uint8_t> writes);
  // The other chip's loop frame: a player of both files returns there on
  // this chip too, whether or not this chip's stream has a frame there.
  void loop_at(std::int32_t frame);
  // Encodes the frame held, and the frame ends before it. The sink keeps
  // the last bytes until it is flushed.
  void finish();

  // The bytes StreamEncoder would have put for the same frames.
  std::uint64_t plain_bytes() const { return plain_bytes_; }
  std::uint64_t written_bytes() const { return written_bytes_; }

 private:
  static constexpr std::uint8_t kComparedRegisters = compact::kComparedRegisters;
  using Registers = compact::Registers;
  // Frames of at most this many bytes kept go into the sink as one
  // fixed-size copy, in place.
  static constexpr std::size_t kShortFrame = 32;
  // The frame ends a frame put in place may have in front: fewer than a skip code takes.
  static constexpr std::int64_t kMostEndsInPlace = 3;

  static constexpr Registers unknown_registers() {
    Registers registers{};
    registers.fill(compact::kUnknown);
    return registers;
  }
  // The frame's kept writes, after the `ends` frame ends before it, straight
  // into the sink, committed when the next frame comes: no copy held, and no
  // call per frame. Against holding every frame, the compact slicing and
  // encoding of the 64 MB bench file takes about 0.87 times as long, of the
  // wide one (with put_in_place_after_run) 0.72 (bench/README.md).
  [[gnu::always_inline]] void put_in_place(const FrameRecord& record, std::size_t ends) {
    sink_.commit(pending_);
    plain_bytes_ += ends - frame_ends_ + record.writes.size();
    last_frame_ = record.frame;
    registers_before_ = registers_;
    std::memcpy(first_write_.data(), record.writes.data(), first_write_.size());  // the slicer lets a consumer read ahead
    frame_has_writes_ = record.writes.size() >= 2;
    std::uint8_t* const end = staged_.data() + kShortFrame;
    const std::size_t size =
        compact::keep_changing_writes(record.writes.data(), record.writes.size() / 2, end, registers_, written_);
    std::uint8_t* const out = sink_.reserve(kMostEndsInPlace + kShortFrame);
    std::memset(out, kEndOfFrame, kMostEndsInPlace);
    std::memcpy(out + ends, end - size, kShortFrame);
    pending_ = size != 0 ? ends + size : 0;
    pending_at_ = out;
    pending_ends_ = ends;
    written_bytes_ += pending_;
    frame_ends_ = size != 0 ? 0 : ends;
    // A frame whose first write kept is to R14 goes the general way, which looks for a mark.
    if (size != 0 && end[-static_cast<std::ptrdiff_t>(size)] == kLoopRegister) [[unlikely]] hold_in_place();
  }
  // A run of frame ends put in place in front of a frame's writes, as put_frame_ends() puts it: at most
  // this many frame ends, in at most kMostRunBytes bytes.
  static constexpr std::uint64_t kMostRunInPlace = 4 * 255 * 8;
  static constexpr std::size_t kMostRunBytes = 2 * 8 + 2 + 3;
  void add_frame_in_general(const FrameRecord& record);
  void put_in_place_after_run(const FrameRecord& record, std::uint64_t ends);
  void hold_in_place();
  void hold_frame_at_a_loop(const FrameRecord& record);
  void hold_writes(std::span<const std::uint8_t> writes);
  void start_frame(std::int32_t frame);
  void keep_changing_writes(std::span<const std::uint8_t> writes);
  static constexpr std::uint8_t kEndOfFrame = psg_codes::kEndOfFrame;
  static constexpr std::uint8_t kLoopRegister = psg_codes::kLoopRegister;
  void put_held();
  void put_held_in_general();
  void forget_registers_not_written();
  unsigned kept_registers() const;
  bool kept_starts_with_a_mark() const;
  void put_frame_ends(std::uint64_t count);
  static std::size_t put_frame_ends_at(std::uint8_t* out, std::uint64_t count);
  static std::size_t frame_end_bytes(std::uint64_t count);
  void put(std::span<const std::uint8_t> bytes);

  OutputSink& sink_;
  // The next frame goes the general way: a frame is held, the other chip's
  // loop frame comes, or no frame came yet.
  bool general_ = true;
  // The frame put in place: its bytes at pending_at_ in the sink, not yet
  // committed, the first pending_ends_ of them frame ends (when it keeps writes).
  std::size_t pending_ = 0;
  std::uint8_t* pending_at_ = nullptr;
  std::uint64_t pending_ends_ = 0;
  std::array<std::uint8_t, 2 * kShortFrame> staged_{};  // a frame's kept writes, in front of its middle
  std::int32_t last_frame_ = -1;  // -1 before the first frame
  std::uint64_t frame_ends_ = 0;  // not yet written: the frames since held no write
  // The frame held: the writes kept, at kept_from_ up to kept_end_ in kept_;
  // its first write as the log gave it.
  ByteArray kept_;
  std::size_t kept_from_ = 0;
  std::size_t kept_end_ = 0;
  std::array<std::uint8_t, 2> first_write_{};
  bool frame_has_writes_ = false;
  bool held_mark_ = false;     // the frame held carries the loop mark
  bool held_at_loop_ = false;  // a player returns to the frame held: it keeps a write of every register it writes
  unsigned written_ = 0;       // the registers of R0-R12 that the frame held or put in place writes
  std::int32_t pair_loop_ = -1;  // the other chip's loop frame, after the frame held; -1: none
  // The registers as the frame held leaves them, and as the frames before
  // it left them, for writes added to it.
  Registers registers_ = unknown_registers();
  Registers registers_before_{};
  ByteArray added_;     // the writes kept with those added, compared again
  std::uint64_t plain_bytes_ = 0;
  std::uint64_t written_bytes_ = 0;
};

// Both chips' compact encoders, fed by the slicer frame by frame; finish()
// once the slicing walk has returned.
class CompactEncoders final : public FrameConsumer {
 public:
  CompactEncoders(OutputSink& chip0, OutputSink& chip1) : encoders_{CompactEncoder(chip0), CompactEncoder(chip1)} {}

  // The slicer marks the loop on the first record after the loop point, of
  // either chip; a player of two files returns to that frame on both.
  [[gnu::always_inline]] void take_frame(std::size_t chip, const FrameRecord& record) override {
    if (record.loop) encoders_[chip ^ 1].loop_at(record.frame);
    encoders_[chip].add_frame(record);
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    encoders_[chip].add_writes(writes);
  }
  void finish() {
    for (CompactEncoder& encoder : encoders_) encoder.finish();
  }
  const CompactEncoder& chip(std::size_t index) const { return encoders_[index]; }

 private:
  std::array<CompactEncoder, 2> encoders_;
};
