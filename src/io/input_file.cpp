#include "io/input_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "io/file_system.h"
#include "io/gzip_input.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kSmallestBuffer = std::size_t{64} * 1024;

// The size the file system gives, as a hint only: it is 0 for anything but a
// regular file, and the file may change between this call and the read.
std::size_t expected_size(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(path), error);
  return error ? 0 : static_cast<std::size_t>(size);
}

LoadResult read_failure(InputBytes& bytes) {
  const int error = errno != 0 ? errno : EIO;
  bytes.clear();
  return {LoadStatus::cannot_read, error};
}

// The rest of an uncompressed file, after the start already read.
LoadResult read_plain(std::FILE* file, std::span<const std::uint8_t> start, std::size_t expected, InputBytes& bytes) {
  // Reading up to the end of the file rather than trusting a seek: pipes have
  // no size at all. One byte more than expected, so that the first read
  // already meets the end.
  bytes.resize(std::max<std::size_t>(expected + 1, kSmallestBuffer));
  std::copy(start.begin(), start.end(), bytes.begin());
  std::size_t filled = start.size();
  for (;;) {
    errno = 0;
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file);
    if (std::ferror(file)) return read_failure(bytes);
    if (filled < bytes.size()) break;  // a short read without an error is the end of the file
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  return {};
}

// The last member's ISIZE field, read by a seek to the file's end and back to
// resume, the position after the magic; none for files that cannot seek
// (pipes). False when the file cannot be put back at resume.
bool read_trailer_hint(std::FILE* file, long resume, std::size_t size, std::uint64_t& hint) {
  std::array<std::uint8_t, 4> field{};
  hint = 0;
  if (size < field.size() + static_cast<std::size_t>(resume) || std::fseek(file, -4, SEEK_END) != 0) return true;
  if (std::fread(field.data(), 1, field.size(), file) == field.size()) hint = inflated_size_hint(field, size);
  errno = 0;
  return std::fseek(file, resume, SEEK_SET) == 0;
}

// The compressed stream, read a piece at a time and inflated as it comes.
LoadResult read_gzip(std::FILE* file, std::span<const std::uint8_t> start, std::size_t size, InputBytes& bytes) {
  std::uint64_t hint = 0;
  if (!read_trailer_hint(file, static_cast<long>(start.size()), size, hint)) return read_failure(bytes);
  GzipInflater inflater(bytes, hint);
  const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kGzipPieceSize]);
  bool wanted = inflater.feed(start);
  while (wanted) {
    errno = 0;
    const std::size_t got = std::fread(piece.get(), 1, kGzipPieceSize, file);
    if (std::ferror(file)) return inflater.fail_read(errno != 0 ? errno : EIO);
    if (got == 0) break;
    wanted = inflater.feed({piece.get(), got});
  }
  LoadResult result = inflater.finish();
  result.gzip = true;
  return result;
}

}  // namespace

LoadResult load_input(InputBytes& bytes, const std::string& path) {
  errno = 0;
  const FileHandle file{open_file(path, "rb")};
  if (!file) return {LoadStatus::cannot_open, errno != 0 ? errno : EIO};
  // The first two bytes tell gzip from the rest. A directory opens on Linux
  // and fails only at this read.
  std::array<std::uint8_t, 2> magic{};
  errno = 0;
  const std::span<const std::uint8_t> start(magic.data(), std::fread(magic.data(), 1, magic.size(), file.get()));
  if (std::ferror(file.get())) return read_failure(bytes);
  const std::size_t size = expected_size(path);
  if (starts_gzip(start)) return read_gzip(file.get(), start, size, bytes);
  return read_plain(file.get(), start, size, bytes);
}
