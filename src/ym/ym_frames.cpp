#include "ym/ym_frames.h"

#include <new>

namespace ym {

namespace {

// The bits of each register the AY-3-8910 uses; a YM6 player reads some of
// the others as its special effects.
constexpr std::array<std::uint8_t, kGathered> kMasks{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                                     0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F};

}  // namespace

void ChipFrames::take_frame(const FrameRecord& record) {
  // Frames keep the PSG's numbering: the first frame handed over is frame 0,
  // and a gap holds frames without writes.
  if (open_) close_frames(static_cast<std::uint64_t>(record.frame - last_frame_));
  open_ = true;
  last_frame_ = record.frame;
  if (record.loop) loop_frame_ = frame_count();
  take_writes(record.writes);
}

void ChipFrames::take_writes(std::span<const std::uint8_t> writes) {
  for (std::size_t at = 0; at + 1 < writes.size(); at += 2) {
    const std::uint8_t reg = writes[at];
    if (reg >= kGathered) continue;  // the I/O ports, and registers no AY-3-8910 has
    values_[reg] = writes[at + 1] & kMasks[reg];
    if (reg == kEnvelopeShape && shape_writes_ < 2) ++shape_writes_;
  }
}

void ChipFrames::finish() {
  if (open_) close_frames(1);
  open_ = false;
}

// Appends the frame in progress and count - 1 frames without writes after it.
void ChipFrames::close_frames(std::uint64_t count) {
  if (failure_ != Failure::none) return;
  if (count > frame_limit_ - frame_count()) {
    failure_ = Failure::too_many_frames;
    return;
  }
  if (shape_writes_ == 2) ++frames_rewriting_shape_;
  const std::uint8_t shape = shape_writes_ > 0 ? values_[kEnvelopeShape] : kShapeKept;
  shape_writes_ = 0;
  try {
    Frame frame = values_;
    frame[kEnvelopeShape] = shape;
    frames_.push_back(frame);
    if (count > 1) gaps_.push_back({frames_.size() - 1, count - 1});
    frame_count_ += count;
  } catch (const std::bad_alloc&) {
    failure_ = Failure::out_of_memory;
    frames_ = {};
    gaps_ = {};
  }
}

}  // namespace ym
