#pragma once
// The one record of a run: the input bytes, what the header says about them,
// the timing constants and estimate, and what each stage produced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using ByteArray = std::vector<std::uint8_t>;

// One frame's AY writes for one chip, as a view into its FrameList.
struct FrameRecord {
  std::int32_t frame = 0;                // counted from 0 at the start of the sound data
  bool loop = false;                     // the loop point lies in this frame
  std::span<const std::uint8_t> writes;  // register (0..127), value, register, value, ...
};

// The closed frames of one chip, in order. The writes of all frames lie back
// to back in one array and a frame adds 8 bytes of bookkeeping, so that
// a long log costs no allocation per frame.
class FrameList {
 public:
  // Adds a write to the frame in progress.
  void append_write(std::uint8_t reg, std::uint8_t value) {
    writes_.push_back(reg);
    writes_.push_back(value);
  }
  // Closes the frame in progress, which holds the writes since the last close.
  void close_frame(std::int32_t frame, bool loop) {
    if (loop) loop_index_ = marks_.size();
    marks_.push_back({frame, static_cast<std::uint32_t>(writes_.size())});
  }
  // Forgets the writes of a frame that was never closed.
  void drop_open_writes() { writes_.resize(marks_.empty() ? 0 : marks_.back().writes_end); }

  std::size_t size() const { return marks_.size(); }
  bool empty() const { return marks_.empty(); }
  std::size_t write_bytes() const { return writes_.size(); }
  bool has_loop() const { return loop_index_ != SIZE_MAX; }
  FrameRecord operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : marks_[i - 1].writes_end;
    return {marks_[i].frame, i == loop_index_,
            std::span<const std::uint8_t>(writes_).subspan(begin, marks_[i].writes_end - begin)};
  }

 private:
  struct Mark {
    std::int32_t frame;
    std::uint32_t writes_end;  // fits: one chip's writes take at most 2/3 of a 32-bit data range
  };
  ByteArray writes_;
  std::vector<Mark> marks_;
  std::size_t loop_index_ = SIZE_MAX;  // at most one frame of a run holds the loop point
};

struct ConversionState {
  ByteArray file_bytes;                   // the whole input file, never changed once loaded
  std::span<const std::uint8_t> header;   // the first bytes of file_bytes
  std::uint32_t loop_pos = 0;             // absolute offset of the loop command; 0: no loop
  std::uint32_t data_pos = 0;             // absolute offset of the first command
  std::uint32_t end_pos = 0;              // absolute offset just past the data, as declared
  bool dual = false;                      // two AY-3-8910 chips
  double frame_period = 0.0;              // samples at 44100 Hz per frame
  float update_rate_limit = 0.0F;         // Hz; waits shorter than 44100 / this never close an interval alone
  float period_limit = 0.0F;              // samples; the longest frame period an estimate ends with
  float base_share = 0.0F;                // share of all intervals a base candidate must exceed
  float keep_share = 0.0F;                // intervals at or below this share are ignored
  float multiple_ratio = 0.0F;            // intervals longer than this many bases count as multiples
  std::vector<FrameList> chip_frames;     // index 0: first chip, 1: second chip
  std::vector<ByteArray> chip_streams;    // the PSG stream of each chip
  std::string single_name;                // output path in single-chip mode
  std::array<std::string, 2> dual_names;  // output paths of chip 0 and chip 1 in dual mode
};

// The fixed tuning of the timing stages; the driver assigns it after the header report.
inline void assign_tuning_values(ConversionState& state) {
  state.period_limit = 1102.5F;
  state.update_rate_limit = 400.0F;
  state.keep_share = 0.005F;
  state.base_share = 0.01F;
  state.multiple_ratio = 1.5F;
}
