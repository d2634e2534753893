#include "psg/compact_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

using psg_codes::kLoopMarker;  // players take it, in front of a frame's writes, as the loop point
using psg_codes::kSkip;
constexpr std::uint64_t kMostSkipped = 4 * 255;

// The bit of R0-R12 in a register set, 0 for the others.
unsigned register_bit(std::uint8_t reg) {
  return reg < compact::kComparedRegisters ? 1u << reg : 0u;
}

}  // namespace

[[gnu::always_inline]] inline void CompactEncoder::start_frame(std::int32_t frame) {
  // Frame indices strictly increase within a chip, so each gap is at least 1.
  const std::int64_t ends = last_frame_ >= 0 ? std::int64_t{frame} - last_frame_ : 0;
  last_frame_ = frame;
  frame_ends_ += static_cast<std::uint64_t>(ends);
  plain_bytes_ += static_cast<std::uint64_t>(ends);
  registers_before_ = registers_;
  written_ = 0;
}

// Into kept_, with room for one more write in front, and for a short
// frame's fixed-size copy behind.
[[gnu::always_inline]] inline void CompactEncoder::keep_changing_writes(std::span<const std::uint8_t> writes) {
  const std::size_t pairs = writes.size() / 2;
  // kept_ starts large enough for the writes of a frame the slicer lets a consumer read ahead of.
  if (writes.size() > kFrameReadAhead) kept_.resize(std::max(kept_.size(), 2 * pairs + 2 + kShortFrame));
  kept_end_ = 2 * pairs + 2;
  unsigned written = 0;
  kept_from_ = kept_end_ - compact::keep_changing_writes(writes.data(), pairs, kept_.data() + kept_end_, registers_, written);
  written_ |= written;
}

// A held frame: a frame at a loop, after a long silence, a long one, or one
// that took more writes (most frames go in place).
[[gnu::always_inline]] inline void CompactEncoder::put_held() {
  if (kept_end_ != kept_from_ || held_at_loop_) put_held_in_general();
  if (held_at_loop_) forget_registers_not_written();
  kept_from_ = kept_end_ = 0;
  held_mark_ = false;
  held_at_loop_ = false;
}

// The frame put in place or held before goes into the stream first; this one
// goes in place when it can.
void CompactEncoder::add_frame_in_general(const FrameRecord& record) {
  sink_.commit(pending_);
  pending_ = 0;
  put_held();
  general_ = true;
  if (pair_loop_ >= 0 || record.loop) return hold_frame_at_a_loop(record);
  const std::uint64_t ends = frame_ends_ + (last_frame_ >= 0 ? static_cast<std::uint64_t>(record.frame - last_frame_) : 0);
  if (ends <= kMostRunInPlace && record.writes.size() <= kShortFrame) {
    general_ = false;
    if (ends <= kMostEndsInPlace) return put_in_place(record, static_cast<std::size_t>(ends));
    return put_in_place_after_run(record, ends);
  }
  start_frame(record.frame);
  hold_writes(record.writes);
}

// As put_in_place(), after a run of frame ends that a skip code takes: a
// frame that comes out of a silence, the most of them in a sparse log (the
// wide bench file, bench/README.md).
void CompactEncoder::put_in_place_after_run(const FrameRecord& record, std::uint64_t ends) {
  plain_bytes_ += ends - frame_ends_ + record.writes.size();
  last_frame_ = record.frame;
  registers_before_ = registers_;
  std::memcpy(first_write_.data(), record.writes.data(), first_write_.size());
  frame_has_writes_ = record.writes.size() >= 2;
  std::uint8_t* const end = staged_.data() + kShortFrame;
  const std::size_t size =
      compact::keep_changing_writes(record.writes.data(), record.writes.size() / 2, end, registers_, written_);
  pending_ends_ = ends;
  frame_ends_ = ends;
  if (size == 0) return;
  std::uint8_t* const out = sink_.reserve(kMostRunBytes + kShortFrame);
  const std::size_t run_bytes = put_frame_ends_at(out, ends);
  std::memcpy(out + run_bytes, end - size, kShortFrame);
  pending_ = run_bytes + size;
  pending_at_ = out;
  written_bytes_ += pending_;
  frame_ends_ = 0;
  if (end[-static_cast<std::ptrdiff_t>(size)] == kLoopRegister) hold_in_place();
}

// The frame put in place, taken back from the sink's uncommitted room (which
// the sink leaves as it is until its next call), to be held as the general
// way holds a frame.
void CompactEncoder::hold_in_place() {
  const std::size_t run_bytes = frame_end_bytes(pending_ends_);
  const std::size_t size = pending_ != 0 ? pending_ - run_bytes : 0;
  if (size != 0) std::memcpy(kept_.data() + 2, pending_at_ + run_bytes, size);
  kept_from_ = 2;
  kept_end_ = 2 + size;
  frame_ends_ = pending_ends_;
  written_bytes_ -= pending_;
  pending_ = 0;
  general_ = true;
}

// The frame of either chip's loop, and first the other chip's loop frame
// when this chip has none there: it writes nothing, and its registers are
// forgotten.
[[gnu::noinline]] void CompactEncoder::hold_frame_at_a_loop(const FrameRecord& record) {
  if (pair_loop_ >= 0 && pair_loop_ < record.frame) {
    start_frame(pair_loop_);
    held_at_loop_ = true;
    put_held();
  }
  held_at_loop_ = record.loop || pair_loop_ == record.frame;
  pair_loop_ = -1;
  start_frame(record.frame);
  held_mark_ = record.loop;
  if (record.loop) plain_bytes_ += kLoopMarker.size();
  hold_writes(record.writes);
}

// The first write is read even when there is none: the slicer lets a
// consumer read ahead of a frame's writes.
[[gnu::always_inline]] inline void CompactEncoder::hold_writes(std::span<const std::uint8_t> writes) {
  plain_bytes_ += writes.size();
  std::memcpy(first_write_.data(), writes.data(), first_write_.size());
  frame_has_writes_ = writes.size() >= 2;
  keep_changing_writes(writes);
}

// Compared again from the registers the frames before left: the writes
// kept so far and those added, which stand for all of the frame's.
void CompactEncoder::add_writes(std::span<const std::uint8_t> writes) {
  if (!general_) hold_in_place();
  plain_bytes_ += writes.size();
  if (writes.empty()) return;
  if (!frame_has_writes_ && writes.size() >= 2) first_write_ = {writes[0], writes[1]};
  frame_has_writes_ = frame_has_writes_ || writes.size() >= 2;
  added_.assign(kept_.begin() + static_cast<std::ptrdiff_t>(kept_from_),
                kept_.begin() + static_cast<std::ptrdiff_t>(kept_end_));
  added_.insert(added_.end(), writes.begin(), writes.end());
  registers_ = registers_before_;
  keep_changing_writes(added_);
}

// Before the first frame no register is known: a return there needs nothing.
void CompactEncoder::loop_at(std::int32_t frame) {
  if (frame == last_frame_) {
    if (!general_) hold_in_place();
    held_at_loop_ = true;
  }
  if (frame > last_frame_ && last_frame_ >= 0) {
    pair_loop_ = frame;
    general_ = true;
  }
}

void CompactEncoder::finish() {
  sink_.commit(pending_);
  pending_ = 0;
  put_held();
  put_frame_ends(frame_ends_);
  frame_ends_ = 0;
}

// A frame left without writes adds its frame end to the run before the next
// frame that puts some.
[[gnu::noinline]] void CompactEncoder::put_held_in_general() {
  // At the loop frame, a register that the frame writes with the value it
  // held on the first pass is written all the same: a later pass comes from
  // the song's end.
  const unsigned restated = held_at_loop_ ? written_ & ~kept_registers() : 0u;
  const bool written_in_front = held_mark_ || restated != 0;
  if (!written_in_front && kept_starts_with_a_mark() && first_write_[0] < kComparedRegisters) {
    // The writes dropped in front of a write of 0 to R14 left it first, where
    // it would mark the loop frame. The frame's first write was to one of
    // R0-R12 (a first write of R13 or above is kept first): that register
    // goes in front, with the value the frame leaves in it.
    const std::uint8_t reg = first_write_[0];
    kept_[--kept_from_] = static_cast<std::uint8_t>(registers_[reg]);
    kept_[--kept_from_] = reg;
  }
  if (kept_from_ == kept_end_ && !held_mark_ && restated == 0) return;
  put_frame_ends(frame_ends_);
  frame_ends_ = 0;
  if (held_mark_) put(kLoopMarker);
  for (std::uint8_t reg = 0; reg < kComparedRegisters; ++reg) {
    if ((restated & (1u << reg)) != 0) put(std::array<std::uint8_t, 2>{reg, static_cast<std::uint8_t>(registers_[reg])});
  }
  put({kept_.data() + kept_from_, kept_end_ - kept_from_});
}

// After the loop frame, a register it does not write holds on a later pass
// what the song's end left: unknown.
void CompactEncoder::forget_registers_not_written() {
  for (std::size_t reg = 0; reg < kComparedRegisters; ++reg) {
    if ((written_ & (1u << reg)) == 0) registers_[reg] = compact::kUnknown;
  }
}

unsigned CompactEncoder::kept_registers() const {
  unsigned kept = 0;
  for (std::size_t at = kept_from_; at < kept_end_; at += 2) kept |= register_bit(kept_[at]);
  return kept;
}

bool CompactEncoder::kept_starts_with_a_mark() const {
  return kept_end_ - kept_from_ >= 2 && kept_[kept_from_] == kLoopMarker[0] && kept_[kept_from_ + 1] == kLoopMarker[1];
}

void CompactEncoder::put_frame_ends(std::uint64_t count) {
  for (; count >= kMostSkipped; count -= kMostSkipped) put(std::array<std::uint8_t, 2>{kSkip, 0xFF});
  if (count >= 4) put(std::array<std::uint8_t, 2>{kSkip, static_cast<std::uint8_t>(count / 4)});
  sink_.put_repeated(kEndOfFrame, count % 4);
  written_bytes_ += count % 4;
}

// The bytes put_frame_ends(count) puts, written at out.
std::size_t CompactEncoder::put_frame_ends_at(std::uint8_t* out, std::uint64_t count) {
  std::uint8_t* at = out;
  for (; count >= kMostSkipped; count -= kMostSkipped, at += 2) std::memcpy(at, std::array<std::uint8_t, 2>{kSkip, 0xFF}.data(), 2);
  if (count >= 4) {
    *at++ = kSkip;
    *at++ = static_cast<std::uint8_t>(count / 4);
  }
  const auto ends = static_cast<std::size_t>(count % 4);
  std::memset(at, kEndOfFrame, ends);
  return static_cast<std::size_t>(at - out) + ends;
}

std::size_t CompactEncoder::frame_end_bytes(std::uint64_t count) {
  return static_cast<std::size_t>(2 * (count / kMostSkipped) + (count % kMostSkipped >= 4 ? 2 : 0) + count % 4);
}

void CompactEncoder::put(std::span<const std::uint8_t> bytes) {
  sink_.put(bytes);
  written_bytes_ += bytes.size();
}
