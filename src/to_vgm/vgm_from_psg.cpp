#include "to_vgm/vgm_from_psg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/option_values.h"
#include "core/sample_rate.h"
#include "vgm/commands.h"
#include "vgm/header.h"
#include "to_vgm/gd3_tag.h"
#include "to_vgm/psg_frames.h"

namespace to_vgm {

namespace {

using vgm::kAyClockField;
using vgm::kDataOffsetField;
using vgm::kDualChipBit;
using vgm::kEofOffsetField;
using vgm::kLoopOffsetField;
using vgm::kVersionField;

// Version 1.51 is the first whose header holds the AY-3-8910: its clock at
// 0x74, its type at 0x78 and its flags at 0x79; its header ends at 0x7F.
constexpr std::array<std::uint8_t, 4> kMagic{'V', 'g', 'm', ' '};
constexpr std::uint32_t kVersion = 0x151;
constexpr std::size_t kHeaderSize = 0x80;

// Offsets of the header fields, each a little-endian 32-bit value unless told.
constexpr std::size_t kGd3OffsetField = 0x14;     // counted from 0x14; 0: no tag
constexpr std::size_t kTotalSamplesField = 0x18;  // samples at 44100 Hz
constexpr std::size_t kLoopSamplesField = 0x20;   // samples of one pass of the loop
constexpr std::size_t kAyTypeField = 0x78;        // one byte: AyType
constexpr std::size_t kAyFlagsField = 0x79;       // one byte
constexpr std::uint8_t kLegacyOutput = 0x01;      // bit 0, "legacy output": the flags VGM files commonly carry

constexpr std::uint32_t kHighestClock = kDualChipBit - 1;
constexpr std::uint64_t kLargestField = 0xFFFFFFFF;

constexpr std::uint8_t kSecondChip = 0x80;  // bit 7 of an 0xA0 write's register byte
constexpr std::uint8_t kWait60th = 0x62;    // 735 samples
constexpr std::uint8_t kWait50th = 0x63;    // 882 samples
constexpr std::uint8_t kEndOfData = 0x66;
constexpr std::uint64_t kLongestWait = 0xFFFF;

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Samples from the start of the music to the start of frame n: from n each
// time, so that the rounding of one frame is not carried into the next.
double frame_start(std::uint64_t frame, double frame_rate) {
  return std::round(static_cast<double>(frame) * kVgmSampleRate / frame_rate);
}

// The waits of the frames, one after another.
class FrameClock {
 public:
  explicit FrameClock(double frame_rate) : frame_rate_(frame_rate) {}

  std::uint64_t next_wait() {
    const auto end = static_cast<std::uint64_t>(frame_start(++frame_, frame_rate_));
    const std::uint64_t wait = end - start_;
    start_ = end;
    return wait;
  }

 private:
  double frame_rate_;
  std::uint64_t frame_ = 0;
  std::uint64_t start_ = 0;
};

// 0x63 and 0x62 where they fit; 0x61 for the rest, 65535 samples at most each.
std::size_t wait_size(std::uint64_t samples) {
  const std::uint64_t whole_waits = samples / kLongestWait;
  const std::uint64_t rest = samples % kLongestWait;
  const std::size_t rest_size = rest == 882 || rest == 735 ? 1 : rest > 0 ? 3 : 0;
  return static_cast<std::size_t>(3 * whole_waits) + rest_size;
}

void put_wait(std::vector<std::uint8_t>& vgm, std::uint64_t samples) {
  for (; samples >= kLongestWait; samples -= kLongestWait) vgm.insert(vgm.end(), {vgm::kWaitOpcode, 0xFF, 0xFF});
  if (samples == 882) {
    vgm.push_back(kWait50th);
  } else if (samples == 735) {
    vgm.push_back(kWait60th);
  } else if (samples > 0) {
    vgm.insert(vgm.end(), {vgm::kWaitOpcode, static_cast<std::uint8_t>(samples & 0xFF), static_cast<std::uint8_t>(samples >> 8)});
  }
}

struct Song {
  std::vector<std::span<const std::uint8_t>> files;  // one or two
  std::vector<PsgScan> chips;
  std::uint64_t frame_count = 0;
  std::uint64_t write_count = 0;
  std::uint64_t loop_frame = kNoLoop;
  std::size_t loop_chip = 0;  // whose mark gives the loop: it is not written
};

// The longer song sets the length; the first chip's loop mark, else the
// second's, the loop: a mark of the other chip is kept as its write.
void add_chip(Song& song, std::span<const std::uint8_t> file, PsgScan chip) {
  song.frame_count = std::max(song.frame_count, chip.frame_count);
  song.write_count += chip.write_count;
  if (song.loop_frame == kNoLoop && chip.loop_frame != kNoLoop) {
    song.loop_frame = chip.loop_frame;
    song.loop_chip = song.chips.size();
  }
  song.files.push_back(file);
  song.chips.push_back(std::move(chip));
}

std::string too_long(std::uint64_t frames, double frame_rate) {
  std::array<char, 128> line{};
  std::snprintf(line.data(), line.size(), "too long for a VGM file: %llu frames at %g Hz pass the 4294967295 samples it counts",
                static_cast<unsigned long long>(frames), frame_rate);
  return line.data();
}

constexpr const char* kTooLarge = "too large for a VGM file: its commands would pass the 4 GiB its offsets reach";

// A VGM file's offsets reach 4 GiB. Every frame's wait takes 3 bytes and 3
// more for each 65535 samples, at most; every write 3 bytes.
bool fits_offsets(const Song& song, std::uint64_t total_samples, std::size_t gd3_size) {
  const std::uint64_t waits = 3 * song.frame_count + 3 * (total_samples / kLongestWait);
  return kHeaderSize + waits + 3 * song.write_count + 1 + gd3_size <= kLargestField;
}

// The exact size, which the header gives before the commands are made. The
// loop mark of the chip that gives the loop is no write of the VGM.
std::uint64_t vgm_size(const Song& song, double frame_rate, std::size_t gd3_size) {
  const std::uint64_t writes = song.write_count - (song.loop_frame != kNoLoop ? 1 : 0);
  std::uint64_t size = kHeaderSize + 3 * writes + 1 + gd3_size;
  FrameClock clock(frame_rate);
  for (std::uint64_t frame = 0; frame < song.frame_count; ++frame) size += wait_size(clock.next_wait());
  return size;
}

std::string settings_failure(const VgmSettings& settings) {
  if (!is_rate_in_range(settings.frame_rate)) return "frame rate out of range: 0.001 to 44100 Hz";
  if (settings.clock == 0 || settings.clock > kHighestClock) return "clock out of range: 1 to 1073741823 Hz";
  return {};
}

// Where the loop frame starts, in bytes and in samples.
struct LoopStart {
  std::uint64_t offset = 0;
  std::uint64_t samples = 0;
};

// The bytes of the file as they are made, handed on in pieces, so that memory
// is that of one piece whatever the length of the song. Without a write it
// only counts them.
class PieceOutput {
 public:
  explicit PieceOutput(const VgmWrite* write) : write_(write) {}

  std::vector<std::uint8_t>& piece() { return piece_; }
  std::uint64_t offset() const { return handed_on_ + piece_.size(); }
  bool failed() const { return failed_; }

  void hand_on_when_full() {
    if (piece_.size() >= kPieceSize) hand_on();
  }
  void hand_on() {
    if (write_ != nullptr && !failed_) failed_ = !(*write_)(piece_);
    handed_on_ += piece_.size();
    piece_.clear();
  }

 private:
  // 64 KiB and the commands of one frame past it, at most.
  static constexpr std::size_t kPieceSize = std::size_t{1} << 16;

  const VgmWrite* write_;
  std::vector<std::uint8_t> piece_;
  std::uint64_t handed_on_ = 0;
  bool failed_ = false;
};

// The frames from the first up to, not into, frame last.
void put_frames(PieceOutput& out, const Song& song, double frame_rate, std::uint64_t last) {
  std::vector<PsgFrameCursor> cursors;
  for (std::size_t chip = 0; chip < song.files.size(); ++chip) {
    cursors.emplace_back(song.files[chip], chip == song.loop_chip ? song.chips[chip].loop_mark_at : kNoMark);
  }
  FrameClock clock(frame_rate);
  for (std::uint64_t frame = 0; frame < last && !out.failed(); ++frame) {
    for (std::size_t chip = 0; chip < cursors.size(); ++chip) {
      cursors[chip].put_frame(frame, chip == 0 ? 0 : kSecondChip, out.piece());
    }
    put_wait(out.piece(), clock.next_wait());
    out.hand_on_when_full();
  }
}

// Where the loop frame starts, found by making the frames before it.
LoopStart loop_start(const Song& song, double frame_rate) {
  if (song.loop_frame == kNoLoop) return {};
  PieceOutput counted(nullptr);
  counted.piece().resize(kHeaderSize);
  put_frames(counted, song, frame_rate, song.loop_frame);
  return {counted.offset(), static_cast<std::uint64_t>(frame_start(song.loop_frame, frame_rate))};
}

std::vector<std::uint8_t> header(const Song& song, const VgmSettings& settings, std::uint64_t file_size,
                                 std::uint64_t gd3_size, std::uint64_t total_samples, LoopStart loop) {
  std::vector<std::uint8_t> vgm(kHeaderSize, 0);
  std::copy(kMagic.begin(), kMagic.end(), vgm.begin());
  put_u32(vgm, kEofOffsetField, file_size - kEofOffsetField);
  put_u32(vgm, kVersionField, kVersion);
  if (gd3_size != 0) put_u32(vgm, kGd3OffsetField, file_size - gd3_size - kGd3OffsetField);
  put_u32(vgm, kTotalSamplesField, total_samples);
  if (song.loop_frame != kNoLoop) {
    put_u32(vgm, kLoopOffsetField, loop.offset - kLoopOffsetField);
    put_u32(vgm, kLoopSamplesField, total_samples - loop.samples);
  }
  put_u32(vgm, kDataOffsetField, kHeaderSize - kDataOffsetField);
  put_u32(vgm, kAyClockField, settings.clock | (song.files.size() == 2 ? kDualChipBit : 0));
  vgm[kAyTypeField] = static_cast<std::uint8_t>(settings.chip);
  vgm[kAyFlagsField] = kLegacyOutput;
  return vgm;
}

}  // namespace

struct PsgToVgm::Plan {
  VgmSettings settings;
  Song song;
  std::vector<std::uint8_t> gd3;
  std::uint64_t total_samples = 0;
  std::uint64_t size = 0;
};

PsgToVgm::PsgToVgm(std::vector<std::span<const std::uint8_t>> psgs, const VgmSettings& settings)
    : plan_(std::make_unique<Plan>()) {
  failure_ = settings_failure(settings);
  if (!failure_.empty()) return;
  Plan& plan = *plan_;
  plan.settings = settings;
  for (std::size_t i = 0; i < psgs.size(); ++i) {
    PsgScan scan = scan_psg(psgs[i]);
    if (!scan.failure.empty()) {
      failure_ = std::move(scan.failure);
      failed_input_ = i;
      return;
    }
    add_chip(plan.song, psgs[i], std::move(scan));
  }
  const double total = frame_start(plan.song.frame_count, settings.frame_rate);
  if (!settings.title.empty()) plan.gd3 = gd3_tag(settings.title);
  if (!(total <= static_cast<double>(kLargestField))) {
    failure_ = too_long(plan.song.frame_count, settings.frame_rate);
    return;
  }
  plan.total_samples = static_cast<std::uint64_t>(total);
  if (!fits_offsets(plan.song, plan.total_samples, plan.gd3.size())) {
    failure_ = kTooLarge;
    return;
  }
  plan.size = vgm_size(plan.song, settings.frame_rate, plan.gd3.size());
}

PsgToVgm::~PsgToVgm() = default;

std::uint64_t PsgToVgm::size() const { return failure_.empty() ? plan_->size : 0; }

bool PsgToVgm::write(const VgmWrite& write) const {
  if (!failure_.empty()) return false;
  const Plan& plan = *plan_;
  const LoopStart loop = loop_start(plan.song, plan.settings.frame_rate);
  PieceOutput out(&write);
  out.piece() = header(plan.song, plan.settings, plan.size, plan.gd3.size(), plan.total_samples, loop);
  put_frames(out, plan.song, plan.settings.frame_rate, plan.song.frame_count);
  out.piece().push_back(kEndOfData);
  out.piece().insert(out.piece().end(), plan.gd3.begin(), plan.gd3.end());
  out.hand_on();
  return !out.failed() && out.offset() == plan.size;
}

namespace {

VgmConversion convert(std::vector<std::span<const std::uint8_t>> psgs, const VgmSettings& settings) {
  const PsgToVgm conversion(std::move(psgs), settings);
  if (!conversion.failure().empty()) return {{}, conversion.failure(), conversion.failed_input()};
  std::vector<std::uint8_t> vgm;
  vgm.reserve(static_cast<std::size_t>(conversion.size()));
  conversion.write([&](std::span<const std::uint8_t> piece) {
    vgm.insert(vgm.end(), piece.begin(), piece.end());
    return true;
  });
  return {std::move(vgm), {}, 0};
}

}  // namespace

VgmConversion vgm_from_psg(std::span<const std::uint8_t> psg, const VgmSettings& settings) {
  return convert({psg}, settings);
}

VgmConversion vgm_from_psg(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                           const VgmSettings& settings) {
  return convert({first, second}, settings);
}

}  // namespace to_vgm
