#include "psg/compact_encoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kEndOfFrame = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;  // followed by n: 4 n frame ends
constexpr std::uint64_t kMostSkipped = 4 * 255;
constexpr std::uint8_t kLoopRegister = 14;
// Players take a write of 0 to register 14 in front of a frame's writes as the loop point.
constexpr std::array<std::uint8_t, 2> kLoopMarker{kLoopRegister, 0x00};

// Indexed by register byte, so that the comparison takes no branch: the bit
// of R0-R12 in a register set (0 for the others), the bits each has on the
// chip, and its element of the registers (the others compare with one that
// stays unknown, so that all their writes are kept).
struct RegisterTable {
  std::array<std::uint16_t, 256> bit{};
  std::array<std::uint8_t, 256> bits{};
  std::array<std::uint8_t, 256> element{};
};

constexpr RegisterTable register_table() {
  // Tone periods of 12 bits, a noise period of 5, the mixer, amplitudes of 5
  // (the envelope bit and 4 of level), the envelope period of 16.
  constexpr std::array<std::uint8_t, 13> kBits{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                               0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF};
  RegisterTable table;
  for (std::size_t reg = 0; reg < 256; ++reg) {
    const bool compared = reg < kBits.size();
    table.bit[reg] = static_cast<std::uint16_t>(compared ? 1u << reg : 0u);
    table.bits[reg] = compared ? kBits[reg] : 0;
    table.element[reg] = static_cast<std::uint8_t>(compared ? reg : kBits.size());
  }
  return table;
}

constexpr RegisterTable kRegisterTable = register_table();

}  // namespace

[[gnu::always_inline]] inline void CompactEncoder::start_frame(std::int32_t frame) {
  // Frame indices strictly increase within a chip, so each gap is at least 1.
  const std::int64_t ends = last_frame_ >= 0 ? std::int64_t{frame} - last_frame_ : 0;
  last_frame_ = frame;
  frame_ends_ += static_cast<std::uint64_t>(ends);
  plain_bytes_ += static_cast<std::uint64_t>(ends);
  registers_before_ = registers_;
}

// From the frame's last write to its first, so that the last write to each
// register is met first: each write is copied in front of those kept, and
// counts as kept or not without a branch (whether a write changes its
// register, or is its register's last, follows the music, which no
// prediction follows). With the short way of add_frame, this makes the
// compact slicing and encoding of the bench files take 0.7 (one chip) to
// 0.8 (two) times as long as with a branch on a write's order and a copy of
// the registers per frame (bench/README.md). Writes come in pairs from the
// slicer; kept_ keeps room for one more write in front, and for a short
// frame's fixed-size copy.
[[gnu::always_inline]] inline void CompactEncoder::keep_changing_writes(std::span<const std::uint8_t> writes) {
  const std::size_t pairs = writes.size() / 2;
  // kept_ starts large enough for the writes of a frame the slicer lets a consumer read ahead of.
  if (writes.size() > kFrameReadAhead) kept_.resize(std::max(kept_.size(), 2 * pairs + 2 + kShortFrame));
  std::uint8_t* const out = kept_.data();
  std::size_t at = 2 * pairs + 2;
  kept_end_ = at;
  unsigned met = 0;  // the registers whose last write in the frame has been met
  for (const std::uint8_t* write = writes.data() + 2 * pairs; write != writes.data();) {
    write -= 2;
    std::memcpy(out + at - 2, write, 2);
    const unsigned bit = kRegisterTable.bit[write[0]];
    const std::uint8_t element = kRegisterTable.element[write[0]];
    const auto bits = static_cast<std::uint16_t>(write[1] & kRegisterTable.bits[write[0]]);
    const unsigned last = bit & ~met;  // 0 for R13 and above too, whose bit is 0
    met |= bit;
    const bool keep = (last == bit) & (registers_[element] != bits);
    // A write before the last to its register, and one to R13 or above, goes to the spare element.
    registers_[element | (kSpareElement & (0u - static_cast<unsigned>(last == 0)))] = bits;
    at -= 2 * static_cast<std::size_t>(keep);
  }
  kept_from_ = at;
}

// Most frames follow the one before, and keep a few writes or none: one
// fixed-size copy, whose size and whether it counts take no branch.
[[gnu::always_inline]] inline void CompactEncoder::put_held() {
  const std::size_t size = kept_end_ - kept_from_;
  // A frame whose first write kept is to R14 goes the general way, which looks for a mark.
  if (size <= kShortFrame && frame_ends_ <= 1 && !held_at_loop_ && kept_[kept_from_] != kLoopRegister) {
    const auto ends = static_cast<std::size_t>(frame_ends_);  // 0 or 1
    std::uint8_t* out = sink_.reserve(1 + kShortFrame);
    out[0] = kEndOfFrame;
    std::memcpy(out + ends, kept_.data() + kept_from_, kShortFrame);
    const std::size_t put = size != 0 ? ends + size : 0;
    sink_.commit(put);
    written_bytes_ += put;
    frame_ends_ = size != 0 ? 0 : frame_ends_;
  } else if (size != 0 || held_at_loop_) {
    put_held_in_general();
  }
  kept_from_ = kept_end_ = 0;
  held_mark_ = false;
  held_at_loop_ = false;
}

void CompactEncoder::add_frame(const FrameRecord& record) {
  put_held();
  if (pair_loop_ >= 0 || record.loop) return hold_frame_at_a_loop(record);
  start_frame(record.frame);
  hold_writes(record.writes);
}

// The frame of either chip's loop, and first the other chip's loop frame
// when this chip has none there.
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

// Before the first frame no register is known: a return there restates nothing.
void CompactEncoder::loop_at(std::int32_t frame) {
  if (frame == last_frame_) held_at_loop_ = true;
  if (frame > last_frame_ && last_frame_ >= 0) pair_loop_ = frame;
}

void CompactEncoder::finish() {
  put_held();
  put_frame_ends(frame_ends_);
  frame_ends_ = 0;
}

// A frame left without writes adds its frame end to the run before the next
// frame that puts some.
[[gnu::noinline]] void CompactEncoder::put_held_in_general() {
  const unsigned restated = held_at_loop_ ? known_registers() & ~kept_registers() : 0u;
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

unsigned CompactEncoder::known_registers() const {
  unsigned known = 0;
  for (std::size_t reg = 0; reg < kComparedRegisters; ++reg) {
    if (registers_[reg] != kUnknown) known |= 1u << reg;
  }
  return known;
}

unsigned CompactEncoder::kept_registers() const {
  unsigned kept = 0;
  for (std::size_t at = kept_from_; at < kept_end_; at += 2) kept |= kRegisterTable.bit[kept_[at]];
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

void CompactEncoder::put(std::span<const std::uint8_t> bytes) {
  sink_.put(bytes);
  written_bytes_ += bytes.size();
}
