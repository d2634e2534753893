#pragma once
// One chip's frames as a YM file holds them: every register's value at the
// end of each frame, gathered frame by frame until the frame count is known,
// and handed out register by register, in the order the file interleaves
// them. The frames without writes that follow a frame are kept as a count:
// they repeat its values, R13 aside, so that memory follows the frames the
// slicer hands over, not the song's length (a sparse log of 4 MB can span
// hundreds of millions of frames).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/conversion_state.h"

namespace ym {

inline constexpr std::size_t kRegisters = 16;
// R0 to R13 are gathered; R14 and R15, the I/O ports, are written as 0.
inline constexpr std::size_t kGathered = 14;
inline constexpr std::uint8_t kEnvelopeShape = 13;
// R13 in a frame that does not write it: the envelope runs on.
inline constexpr std::uint8_t kShapeKept = 0xFF;
// The most frames a YM file counts (a u32).
inline constexpr std::uint64_t kFrameLimit = 0xFFFFFFFFU;

class ChipFrames {
 public:
  enum class Failure : unsigned char { none, too_many_frames, out_of_memory };

  explicit ChipFrames(std::uint64_t frame_limit) : frame_limit_(frame_limit) {}

  // A frame of the slicer, and more writes of the frame last taken.
  void take_frame(const FrameRecord& record);
  void take_writes(std::span<const std::uint8_t> writes);
  // Closes the last frame: call once, after the walk.
  void finish();

  std::uint64_t frame_count() const { return frame_count_; }
  std::uint64_t loop_frame() const { return loop_frame_; }
  std::uint64_t restarts_lost_frames() const { return frames_rewriting_shape_; }
  Failure failure() const { return failure_; }
  using Frame = std::array<std::uint8_t, kGathered>;
  // The frames after frames()[after] that repeat it, R13 as kShapeKept.
  struct Gap {
    std::size_t after;
    std::uint64_t frames;
  };
  // R0 to R13 of every frame the slicer handed over, and the gaps between
  // them, in order.
  std::span<const Frame> frames() const { return frames_; }
  std::span<const Gap> gaps() const { return gaps_; }

 private:
  void close_frames(std::uint64_t count);

  std::uint64_t frame_limit_;
  // One frame after the other: a frame costs one copy as the walk goes,
  // where register by register it costs fourteen; a --format=ym run of the
  // bench files is about 10% faster for it (bench/README.md).
  std::vector<Frame> frames_;
  std::vector<Gap> gaps_;
  std::uint64_t frame_count_ = 0;
  // The values at the end of the frame in progress; 0 for a register not
  // yet written, as a chip's registers are after a reset.
  Frame values_{};
  std::uint8_t shape_writes_ = 0;  // in the frame in progress, up to 2
  bool open_ = false;              // a frame is in progress
  std::int32_t last_frame_ = 0;    // the slicer's index of the frame in progress
  std::uint64_t loop_frame_ = 0;
  std::uint64_t frames_rewriting_shape_ = 0;
  Failure failure_ = Failure::none;
};

}  // namespace ym
