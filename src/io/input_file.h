#pragma once

#include <cstdint>
#include <string>

#include "io/input_allocator.h"

enum class LoadStatus : std::uint8_t {
  loaded,
  cannot_open,  // error holds the reason (errno)
  cannot_read,  // error holds the reason (errno)
  gzip_truncated,     // the compressed stream ends before its last member does
  gzip_bad_header,    // the bytes after the magic are no gzip member header
  gzip_corrupt,       // the deflate data inside a member cannot be decoded
  gzip_wrong_crc,     // a member inflates to bytes whose CRC-32 is not its trailer's
  gzip_wrong_length,  // a member inflates to a length that is not its trailer's
  not_regular,        // a FIFO, a device, a socket: never read
  too_large,          // more bytes than a VGM file can hold
};

// The most a VGM file can hold: its offsets are 32-bit counts.
inline constexpr std::uint64_t kLargestInputFile = std::uint64_t{1} << 32;

// True when a file of size bytes holds more than a VGM file can: a file of
// exactly 4 GiB is read.
bool too_large_for_vgm(std::uint64_t size);

struct LoadResult {
  LoadStatus status = LoadStatus::loaded;
  int error = 0;
  // gzip input only: bytes after the last member that begin no other member
  // were left alone, as gzip -d does with its warning "trailing garbage ignored".
  bool trailing_garbage = false;
  // The file was gzip: bytes holds the VGM file it carries.
  bool gzip = false;
};

// Reads the whole file at path into bytes, when it is a regular file of at
// most kLargestInputFile bytes; on failure bytes is left empty.
// A file that begins with the gzip magic (0x1F 0x8B), whatever its name, is
// inflated as it is read, and bytes holds the VGM file it carries (see gzip_input.h).
LoadResult load_input(InputBytes& bytes, const std::string& path);

// The file's bytes as they are, gzip magic or not, with the same checks: the
// input of the conversion back to VGM, a PSG file, is never compressed.
LoadResult load_plain_input(InputBytes& bytes, const std::string& path);
