#include "to_vgm/vgm_from_psg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "core/frame_rate.h"
#include "core/sample_rate.h"
#include "to_vgm/gd3_tag.h"
#include "to_vgm/psg_frames.h"

namespace to_vgm {

namespace {

// Version 1.51 is the first whose header holds the AY-3-8910: its clock at
// 0x74, its type at 0x78 and its flags at 0x79; its header ends at 0x7F.
constexpr std::uint32_t kVersion = 0x151;
constexpr std::size_t kHeaderSize = 0x80;

// Offsets of the header fields, each a little-endian 32-bit value unless told.
constexpr std::size_t kEofOffsetField = 0x04;     // counted from 0x04
constexpr std::size_t kVersionField = 0x08;       // BCD
constexpr std::size_t kGd3OffsetField = 0x14;     // counted from 0x14; 0: no tag
constexpr std::size_t kTotalSamplesField = 0x18;  // samples at 44100 Hz
constexpr std::size_t kLoopOffsetField = 0x1C;    // counted from 0x1C; 0: no loop
constexpr std::size_t kLoopSamplesField = 0x20;   // samples of one pass of the loop
constexpr std::size_t kDataOffsetField = 0x34;    // counted from 0x34
constexpr std::size_t kAyClockField = 0x74;       // bits 0-29 Hz, bit 30 two chips
constexpr std::size_t kAyTypeField = 0x78;        // one byte: AyType
constexpr std::size_t kAyFlagsField = 0x79;       // one byte
constexpr std::uint8_t kLegacyOutput = 0x01;      // the usual AY flags: the chip's three outputs mixed as one

constexpr std::uint32_t kDualChipBit = 1U << 30;
constexpr std::uint32_t kHighestClock = kDualChipBit - 1;
constexpr std::uint64_t kLargestField = 0xFFFFFFFF;

constexpr std::uint8_t kAyWrite = 0xA0;     // register (bit 7: the second chip), value
constexpr std::uint8_t kSecondChip = 0x80;
constexpr std::uint8_t kWait = 0x61;        // 16-bit little-endian samples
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
  return std::round(static_cast<double>(frame) * kSampleRate / frame_rate);
}

class VgmWriter {
 public:
  VgmWriter() : bytes_(kHeaderSize, 0) {}

  void put_writes(std::size_t chip, std::span<const std::uint8_t> writes) {
    const auto chip_bit = static_cast<std::uint8_t>(chip == 0 ? 0 : kSecondChip);
    for (std::size_t i = 0; i + 1 < writes.size(); i += 2) {
      bytes_.insert(bytes_.end(), {kAyWrite, static_cast<std::uint8_t>(writes[i] | chip_bit), writes[i + 1]});
    }
  }
  // 0x63 and 0x62 where they fit; 0x61 for the rest, 65535 samples at most each.
  void put_wait(std::uint64_t samples) {
    for (; samples > kLongestWait; samples -= kLongestWait) put_wait_command(kLongestWait);
    if (samples == 882) {
      bytes_.push_back(kWait50th);
    } else if (samples == 735) {
      bytes_.push_back(kWait60th);
    } else if (samples > 0) {
      put_wait_command(samples);
    }
  }
  void put_end(std::span<const std::uint8_t> gd3) {
    bytes_.push_back(kEndOfData);
    if (!gd3.empty()) put_field(kGd3OffsetField, bytes_.size() - kGd3OffsetField);
    bytes_.insert(bytes_.end(), gd3.begin(), gd3.end());
  }
  std::size_t size() const { return bytes_.size(); }
  void put_field(std::size_t offset, std::uint64_t value) { put_u32(bytes_, offset, value); }
  void put_byte(std::size_t offset, std::uint8_t value) { bytes_[offset] = value; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  void put_wait_command(std::uint64_t samples) {
    bytes_.insert(bytes_.end(), {kWait, static_cast<std::uint8_t>(samples & 0xFF), static_cast<std::uint8_t>(samples >> 8)});
  }

  std::vector<std::uint8_t> bytes_;
};

struct Song {
  std::vector<PsgFrames> chips;  // one or two
  std::uint64_t frame_count = 0;
  std::uint64_t loop_frame = kNoLoop;
  std::size_t loop_chip = 0;  // whose mark gives the loop: it is not written
};

// The longer song sets the length; the first chip's loop mark, else the
// second's, the loop: a mark of the other chip is kept as its write.
Song song_of(std::vector<PsgFrames> chips) {
  Song song;
  for (std::size_t chip = 0; chip < chips.size(); ++chip) {
    song.frame_count = std::max(song.frame_count, chips[chip].frame_count);
    if (song.loop_frame == kNoLoop && chips[chip].loop_frame != kNoLoop) {
      song.loop_frame = chips[chip].loop_frame;
      song.loop_chip = chip;
    }
  }
  song.chips = std::move(chips);
  return song;
}

// The frame's writes, less the loop mark in front of them.
std::span<const std::uint8_t> writes_to_put(const Song& song, std::size_t chip, const PsgFrame& frame) {
  return chip == song.loop_chip && frame.loop_mark ? frame.writes.subspan(2) : frame.writes;
}

std::size_t written_bytes(const Song& song) {
  std::size_t bytes = 0;
  for (const PsgFrames& chip : song.chips) {
    for (const PsgFrame& frame : chip.written) bytes += frame.writes.size();
  }
  return bytes;
}

std::string too_long(std::uint64_t frames, double frame_rate) {
  std::array<char, 128> line{};
  std::snprintf(line.data(), line.size(), "too long for a VGM file: %llu frames at %g Hz pass the 4294967295 samples it counts",
                static_cast<unsigned long long>(frames), frame_rate);
  return line.data();
}

constexpr const char* kTooLarge = "too large for a VGM file: its commands would pass the 4 GiB its offsets reach";

// A VGM file's offsets reach 4 GiB. Every frame's wait takes 3 bytes and 3
// more for each 65535 samples, at most; every write 3 bytes for 2.
bool fits_offsets(const Song& song, std::uint64_t total_samples, std::size_t gd3_size) {
  const std::uint64_t waits = 3 * song.frame_count + 3 * (total_samples / kLongestWait);
  const std::uint64_t writes = written_bytes(song) / 2 * 3;
  return kHeaderSize + waits + writes + 1 + gd3_size <= kLargestField;
}

std::string settings_failure(const VgmSettings& settings) {
  if (!is_rate_in_range(settings.frame_rate)) return "frame rate out of range: 0.001 to 44100 Hz";
  if (settings.clock == 0 || settings.clock > kHighestClock) return "clock out of range: 1 to 1073741823 Hz";
  return {};
}

// The frames and their waits; where the loop frame starts, in bytes and in samples.
struct LoopStart {
  std::size_t offset = 0;
  std::uint64_t samples = 0;
};

LoopStart put_frames(VgmWriter& vgm, const Song& song, double frame_rate) {
  LoopStart loop;
  std::array<std::size_t, 2> next{};  // each chip's next written frame
  std::uint64_t start = 0;
  for (std::uint64_t frame = 0; frame < song.frame_count; ++frame) {
    if (frame == song.loop_frame) loop = {vgm.size(), start};
    for (std::size_t chip = 0; chip < song.chips.size(); ++chip) {
      const std::vector<PsgFrame>& written = song.chips[chip].written;
      while (next[chip] < written.size() && written[next[chip]].index == frame) {
        vgm.put_writes(chip, writes_to_put(song, chip, written[next[chip]++]));
      }
    }
    const auto end = static_cast<std::uint64_t>(frame_start(frame + 1, frame_rate));
    vgm.put_wait(end - start);
    start = end;
  }
  return loop;
}

void put_header(VgmWriter& vgm, const Song& song, const VgmSettings& settings, std::uint64_t total_samples,
                LoopStart loop) {
  const std::array<std::uint8_t, 4> magic{'V', 'g', 'm', ' '};
  for (std::size_t i = 0; i < magic.size(); ++i) vgm.put_byte(i, magic[i]);
  vgm.put_field(kEofOffsetField, vgm.size() - kEofOffsetField);
  vgm.put_field(kVersionField, kVersion);
  vgm.put_field(kTotalSamplesField, total_samples);
  if (song.loop_frame != kNoLoop) {
    vgm.put_field(kLoopOffsetField, loop.offset - kLoopOffsetField);
    vgm.put_field(kLoopSamplesField, total_samples - loop.samples);
  }
  vgm.put_field(kDataOffsetField, kHeaderSize - kDataOffsetField);
  vgm.put_field(kAyClockField, settings.clock | (song.chips.size() == 2 ? kDualChipBit : 0));
  vgm.put_byte(kAyTypeField, static_cast<std::uint8_t>(settings.chip));
  vgm.put_byte(kAyFlagsField, kLegacyOutput);
}

VgmConversion convert(std::vector<std::span<const std::uint8_t>> psgs, const VgmSettings& settings) {
  if (std::string failure = settings_failure(settings); !failure.empty()) return {{}, std::move(failure), 0};
  std::vector<PsgFrames> chips;
  for (std::size_t i = 0; i < psgs.size(); ++i) {
    chips.push_back(read_psg_frames(psgs[i]));
    if (!chips.back().failure.empty()) return {{}, std::move(chips.back().failure), i};
  }
  const Song song = song_of(std::move(chips));
  const double total = frame_start(song.frame_count, settings.frame_rate);
  const std::vector<std::uint8_t> gd3 = settings.title.empty() ? std::vector<std::uint8_t>() : gd3_tag(settings.title);
  if (!(total <= static_cast<double>(kLargestField))) return {{}, too_long(song.frame_count, settings.frame_rate), 0};
  if (!fits_offsets(song, static_cast<std::uint64_t>(total), gd3.size())) return {{}, kTooLarge, 0};
  VgmWriter vgm;
  const LoopStart loop = put_frames(vgm, song, settings.frame_rate);
  vgm.put_end(gd3);
  put_header(vgm, song, settings, static_cast<std::uint64_t>(total), loop);
  return {vgm.take(), {}, 0};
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
