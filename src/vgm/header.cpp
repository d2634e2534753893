// The header's fields read into the state: positions, the loop, the
// AY-3-8910's clock and dual bit, and the source found (with --ssg an OPN
// chip's SSG).
#include "vgm/header.h"

#include <algorithm>
#include <array>

#include "vgm/source_kinds.h"

namespace vgm {

std::uint32_t read_u32le(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const auto field = bytes.subspan(offset, 4);
  return static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8U |
         static_cast<std::uint32_t>(field[2]) << 16U | static_cast<std::uint32_t>(field[3]) << 24U;
}

std::uint32_t header_field(const ConversionState& state, std::uint32_t offset, std::uint32_t since,
                           std::uint32_t size) {
  const std::span<const std::uint8_t> file(state.file_bytes);
  const std::uint64_t field_end = std::uint64_t{offset} + size;
  if (file.size() < kVersionField + 4 || read_u32le(file, kVersionField) < since) return 0;
  if (field_end > state.data_pos || field_end > file.size()) return 0;
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(file[offset + i]) << (8U * i);
  return value;
}

}  // namespace vgm

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'V', 'g', 'm', ' '};

std::uint32_t data_position(std::span<const std::uint8_t> header) {
  if (vgm::read_u32le(header, vgm::kVersionField) < vgm::kFirstVersionWithDataOffset) {
    return vgm::kLegacyDataPos;
  }
  return vgm::read_u32le(header, vgm::kDataOffsetField) + vgm::kDataOffsetField;
}

}  // namespace

bool read_header(ConversionState& state) {
  const std::span<const std::uint8_t> file(state.file_bytes);
  state.header = file.first(std::min<std::size_t>(file.size(), vgm::kHeaderSize));
  const auto header = state.header;
  if (header.size() < vgm::kHeaderSize || !std::equal(kMagic.begin(), kMagic.end(), header.begin())) {
    return false;
  }
  // Offsets are 32-bit sums that wrap; the command walk checks every position
  // against the loaded bytes, so nothing here is compared with the file size.
  const std::uint32_t loop_offset = vgm::read_u32le(header, vgm::kLoopOffsetField);
  if (loop_offset != 0) state.loop_pos = loop_offset + vgm::kLoopOffsetField;
  state.end_pos = vgm::read_u32le(header, vgm::kEofOffsetField) + vgm::kEofOffsetField;
  state.data_pos = data_position(header);
  const std::uint32_t ay_field = vgm::header_field(state, vgm::kAyClockField, vgm::kFirstVersionWithAy);
  state.ay_clock = ay_field & vgm::kClockMask;
  state.dual = (ay_field & vgm::kDualChipBit) != 0;
  find_source(state);
  return true;
}
