#pragma once
// The VGM header: little-endian 32-bit fields at fixed offsets.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/conversion_state.h"

namespace vgm {

inline constexpr std::uint32_t kEofOffsetField = 0x04;   // counted from 0x04
inline constexpr std::uint32_t kVersionField = 0x08;     // BCD: 0x151 is 1.51
inline constexpr std::uint32_t kLoopOffsetField = 0x1C;  // counted from 0x1C; 0: no loop
inline constexpr std::uint32_t kRateField = 0x24;        // Hz, for the report only
inline constexpr std::uint32_t kDataOffsetField = 0x34;  // counted from 0x34, from version 1.50 on
inline constexpr std::uint32_t kAyClockField = 0x74;     // bits 0-29 Hz, bit 30 dual, from version 1.51 on
inline constexpr std::uint32_t kHeaderSize = 0x78;       // every field read lies below this

inline constexpr std::uint32_t kFirstVersionWithDataOffset = 0x150;
inline constexpr std::uint32_t kFirstVersionWithRate = 0x101;
inline constexpr std::uint32_t kFirstVersionWithAy = 0x151;
inline constexpr std::uint32_t kLegacyDataPos = 0x40;
inline constexpr std::uint32_t kDualChipBit = 1U << 30;
inline constexpr std::uint32_t kClockMask = 0x3FFFFFFF;

// The field at offset; the caller guarantees offset + 4 <= bytes.size().
std::uint32_t read_u32le(std::span<const std::uint8_t> bytes, std::size_t offset);

// A header field of `size` bytes (1 to 4) at offset, which headers hold from
// version `since` on: 0, as the format says of a field the header leaves
// out, when the version is older, when the data starts before the field
// ends (the bytes there are music), or when the file ends first. Read once
// state.data_pos is set.
std::uint32_t header_field(const ConversionState& state, std::uint32_t offset, std::uint32_t since,
                           std::uint32_t size = 4);

}  // namespace vgm

// Sets header to the bytes of the header fields, checks the magic and sets
// loop_pos, end_pos, data_pos, ay_clock and dual.
// False, with nothing but header set, when the file is not VGM: a wrong magic,
// or too short to hold the header fields. Then the source the log holds is
// found (find_source in vgm/source_kinds.h): with options.ssg, the SSG of
// the file's first OPN chip, when it has one.
bool read_header(ConversionState& state);
