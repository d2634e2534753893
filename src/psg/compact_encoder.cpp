#include "psg/compact_encoder.h"

namespace {

constexpr std::uint8_t kEndOfFrame = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;  // followed by n: 4 n frame ends
constexpr std::uint64_t kMostSkipped = 4 * 255;
constexpr std::uint8_t kLoopRegister = 14;
// Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
constexpr std::array<std::uint8_t, 2> kLoopMarker{kLoopRegister, 0x00};

// The bits each of R0-R12 has on the chip: tone periods of 12 bits, a noise
// period of 5, the mixer, amplitudes of 5 (the envelope bit and 4 of
// level), the envelope period of 16.
constexpr std::array<std::uint8_t, 13> kRegisterBits{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                                     0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF};

bool is_loop_mark(std::span<const std::uint8_t> write) {
  return write.size() >= 2 && write[0] == kLoopMarker[0] && write[1] == kLoopMarker[1];
}

}  // namespace

void CompactEncoder::add_frame(const FrameRecord& record) {
  encode_held();
  if (pair_loop_ >= 0 && pair_loop_ < record.frame) {
    hold_frame(pair_loop_, {});
    held_at_loop_ = true;
    encode_held();
  }
  const bool at_pair_loop = pair_loop_ == record.frame;
  pair_loop_ = -1;
  hold_frame(record.frame, record.writes);
  held_mark_ = record.loop;
  held_at_loop_ = record.loop || at_pair_loop;
  if (record.loop) plain_bytes_ += kLoopMarker.size();
}

void CompactEncoder::add_writes(std::span<const std::uint8_t> writes) {
  held_.insert(held_.end(), writes.begin(), writes.end());
  plain_bytes_ += writes.size();
}

// Before the first frame no register is known: a return there restates nothing.
void CompactEncoder::loop_at(std::int32_t frame) {
  if (frame == last_frame_) held_at_loop_ = true;
  if (frame > last_frame_ && last_frame_ >= 0) pair_loop_ = frame;
}

void CompactEncoder::finish() {
  encode_held();
  put_frame_ends(frame_ends_);
  frame_ends_ = 0;
}

void CompactEncoder::hold_frame(std::int32_t frame, std::span<const std::uint8_t> writes) {
  // Frame indices strictly increase within a chip, so each gap is at least 1.
  const std::int64_t ends = last_frame_ >= 0 ? std::int64_t{frame} - last_frame_ : 0;
  last_frame_ = frame;
  frame_ends_ += static_cast<std::uint64_t>(ends);
  held_.assign(writes.begin(), writes.end());
  plain_bytes_ += static_cast<std::uint64_t>(ends) + writes.size();
}

// A frame left without writes adds its frame end to the run before the next
// frame that has some.
void CompactEncoder::encode_held() {
  keep_changing_writes();
  if (!held_at_loop_) keep_first_write_in_front_of_a_mark();
  held_.clear();
  const bool puts_nothing = kept_from_ == kept_.size() && !held_mark_ && restated_ == 0;
  if (!puts_nothing) {
    put_frame_ends(frame_ends_);
    frame_ends_ = 0;
    if (held_mark_) put(kLoopMarker);
    put_restated_registers();
    put({kept_.data() + kept_from_, kept_.size() - kept_from_});
  }
  held_mark_ = false;
  held_at_loop_ = false;
}

// From the frame's last write to its first, so that the last write to each
// register is met first; kept writes are gathered from the end of kept_,
// in their order, with room for one more in front.
void CompactEncoder::keep_changing_writes() {
  const std::size_t pairs_end = held_.size() & ~std::size_t{1};  // the slicer's writes come in pairs
  kept_.resize(pairs_end + 2);
  std::size_t at = kept_.size();
  unsigned written = 0;  // bit r: the frame's last write to register r has been met
  for (std::size_t i = pairs_end; i > 0; i -= 2) {
    const std::uint8_t reg = held_[i - 2];
    const std::uint8_t value = held_[i - 1];
    if (reg < kComparedRegisters) {
      const unsigned bit = 1u << reg;
      if ((written & bit) != 0) continue;  // a later write of the frame replaces it
      written |= bit;
      const auto bits = static_cast<std::uint8_t>(value & kRegisterBits[reg]);
      const bool changes = (known_ & bit) == 0 || registers_[reg] != bits;
      registers_[reg] = bits;
      if (!changes && !held_at_loop_) continue;
    }
    kept_[--at] = value;
    kept_[--at] = reg;
  }
  restated_ = held_at_loop_ ? known_ & ~written : 0;
  known_ |= written;
  kept_from_ = at;
}

// A write of 0 to R14 that the dropped writes left first would mark this
// frame as the loop frame. The frame's first write is to one of R0-R12 (R13
// and above are all kept): that register, with the value the frame leaves
// in it, goes in front, a write that changes nothing the frame does not.
void CompactEncoder::keep_first_write_in_front_of_a_mark() {
  const std::span<const std::uint8_t> kept(kept_.data() + kept_from_, kept_.size() - kept_from_);
  if (!is_loop_mark(kept) || is_loop_mark(held_) || held_[0] >= kComparedRegisters) return;
  const std::uint8_t reg = held_[0];
  kept_[--kept_from_] = registers_[reg];
  kept_[--kept_from_] = reg;
}

void CompactEncoder::put_restated_registers() {
  for (std::uint8_t reg = 0; reg < kComparedRegisters; ++reg) {
    if ((restated_ & (1u << reg)) == 0) continue;
    put(std::array<std::uint8_t, 2>{reg, registers_[reg]});
  }
}

void CompactEncoder::put_frame_ends(std::uint64_t count) {
  for (; count >= kMostSkipped; count -= kMostSkipped) put(std::array<std::uint8_t, 2>{kSkip, 0xFF});
  if (count >= 4) put(std::array<std::uint8_t, 2>{kSkip, static_cast<std::uint8_t>(count / 4)});
  sink_.put_repeated(kEndOfFrame, count % 4);
  written_bytes_ += count % 4;
}

void CompactEncoder::put(std::span<const std::uint8_t> bytes) {
  sink_.put(bytes);
  written_bytes_ += bytes.size();
}
