#pragma once
// gzip-compressed VGM files (.vgz): one gzip member or several in a row (as
// `cat a.gz b.gz` makes them, and gzip -d reads them), inflated into the input
// buffer as the compressed bytes arrive in pieces, so that the compressed file
// is never held whole.
//
// No more is inflated than the VGM asks for. Once the first 8 bytes are out,
// "Vgm " and the EOF offset at 0x04 (counted from 0x04) set the limit to
// max(EOF offset + 4, 0x78), and never more than 4 GiB, since VGM offsets are
// 32-bit; output that does not begin with "Vgm " stops at 0x78 bytes, the
// header the check rejects it by. At the limit inflating stops and the bytes
// so far are the result: the command walks never read past the end offset,
// so the rest of the stream, its CRC included, is never needed. A stream that
// ends right at the limit is still checked to its trailer, and the bytes
// after it are looked at for garbage.
//
// Memory: once the first 8 bytes give the limit, the output buffer is
// reserved at that size, or at the most the compressed stream can inflate to
// when that is less (deflate's densest code gives 1032 bytes per compressed
// byte), and it is never copied. Its pages are touched only as bytes are
// inflated into them, so that memory is what is inflated, also for a header
// that asks for 4 GiB. Where so much cannot be reserved, the buffer starts at
// the size the last member's trailer gives (ISIZE, the size mod 2^32), within
// that same bound, and grows by half at a time. Bytes after the last member
// that do not begin another member are left alone (trailing garbage, which
// gzip -d ignores with a warning).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "io/input_allocator.h"
#include "io/input_file.h"

// The most a VGM file can hold: its end offset is a 32-bit count.
inline constexpr std::uint64_t kLargestInflatedVgm = kLargestInputFile;
// Compressed bytes handed to the inflater at a time.
inline constexpr std::size_t kGzipPieceSize = std::size_t{256} << 10;

// True when bytes begin with the gzip magic, 0x1F 0x8B.
bool starts_gzip(std::span<const std::uint8_t> bytes);

// The size to allocate for the output of a gzip file of compressed_size bytes
// whose last 4 bytes are isize_field (its last member's ISIZE, little-endian);
// 0 when the field says nothing.
std::uint64_t inflated_size_hint(std::span<const std::uint8_t, 4> isize_field, std::uint64_t compressed_size);

// Inflates a gzip stream handed over piece by piece into out.
class GzipInflater {
 public:
  // Empties out. compressed_size (0 when unknown) bounds what the stream can
  // inflate to; size_hint (0 for none) is the size of the first allocation
  // where the whole output cannot be reserved. largest_output is the limit
  // of any stream, kLargestInflatedVgm but in tests.
  GzipInflater(InputBytes& out, std::uint64_t compressed_size, std::uint64_t size_hint,
               std::uint64_t largest_output = kLargestInflatedVgm);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // Inflates the next piece of the compressed stream. False once no more is
  // wanted: the limit is reached, garbage follows the last member, or the
  // data is broken.
  bool feed(std::span<const std::uint8_t> piece);
  // Once the input has ended or feed() has returned false: the outcome, and
  // out holds the inflated bytes, or nothing on a failure.
  LoadResult finish();
  // Ends the stream on a failed read of the compressed input (errno error).
  LoadResult fail_read(int error);

 private:
  class Stream;
  std::unique_ptr<Stream> stream_;
};

// The whole gzip stream in memory, inflated into out as load_input does with
// a gzip file (same pieces, same limits).
LoadResult inflate_gzip(std::span<const std::uint8_t> gzip, InputBytes& out,
                        std::uint64_t largest_output = kLargestInflatedVgm);
