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
// - The loop frame writes every register of R0-R12 written so far, with the
//   value it leaves there (those whose write it does not keep go in front):
//   on each return to the loop frame the chip holds what the song's end
//   left, and the writes dropped after the loop frame were dropped against
//   the values of the first pass. The end is not known yet when the loop
//   frame is encoded, so it cannot be written against; this costs at most
//   13 writes, once. A player of two files returns to the loop frame of
//   either on both: the other chip's stream writes its registers there too
//   (without a mark), in a frame of its own when it has none there.
// - A write of 0 to R14 as a frame's first write marks the loop frame for a
//   player: when the writes dropped in front of one left it first, the
//   register the frame wrote first goes in front of it, with the value the
//   frame leaves in it.
// - k frame ends in a row: 0xFE n for each 4 n of them (n up to 255), an
//   0xFF for each of the rest. The stream holds as many frames as the plain
//   one: frame ends whose frames lost all their writes are written even at
//   the end of the stream.
//
// A frame is encoded once the next one starts, or at finish(): the slicer
// may append writes to the frame it handed over last.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/conversion_state.h"
#include "psg/sink.h"
#include "slicer/slicer.h"

class CompactEncoder {
 public:
  explicit CompactEncoder(PsgSink& sink) : sink_(sink), kept_(2 + kFrameReadAhead + kShortFrame) {}

  // Encodes the frame held so far, and holds this one.
  void add_frame(const FrameRecord& record);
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
  // The registers whose writes may be dropped: R0-R12.
  static constexpr std::uint8_t kComparedRegisters = 13;
  // Frames of at most this many bytes kept go into the sink as one
  // fixed-size copy, in place.
  static constexpr std::size_t kShortFrame = 32;
  // The registers as the chip holds them, in the bits each has; kUnknown
  // before a register's first write, which then differs from every value.
  // Past R12: one element that stays unknown, for R13 and above to compare
  // with, and a spare one that takes the writes that change nothing.
  static constexpr std::uint16_t kUnknown = 0x100;
  static constexpr std::size_t kSpareElement = 15;
  using Registers = std::array<std::uint16_t, 16>;

  static constexpr Registers unknown_registers() {
    Registers registers{};
    registers.fill(kUnknown);
    return registers;
  }
  void hold_frame_at_a_loop(const FrameRecord& record);
  void hold_writes(std::span<const std::uint8_t> writes);
  void start_frame(std::int32_t frame);
  void keep_changing_writes(std::span<const std::uint8_t> writes);
  void put_held();
  void put_held_in_general();
  unsigned known_registers() const;
  unsigned kept_registers() const;
  bool kept_starts_with_a_mark() const;
  void put_frame_ends(std::uint64_t count);
  void put(std::span<const std::uint8_t> bytes);

  PsgSink& sink_;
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
  bool held_at_loop_ = false;  // a player returns to the frame held: it restates the registers it keeps no write of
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
  CompactEncoders(PsgSink& chip0, PsgSink& chip1) : encoders_{CompactEncoder(chip0), CompactEncoder(chip1)} {}

  // The slicer marks the loop on the first record after the loop point, of
  // either chip; a player of two files returns to that frame on both.
  void take_frame(std::size_t chip, const FrameRecord& record) override {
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
