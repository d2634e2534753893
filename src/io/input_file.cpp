#include "io/input_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "io/file_system.h"
#include "io/gzip_input.h"

#ifdef _WIN32
#include <io.h>  // _get_osfhandle, _filelengthi64
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::size_t kSmallestBuffer = std::size_t{64} * 1024;

// A file opened for reading when it is a regular file (links followed).
// Anything else (a FIFO, a device, a socket) is closed again without a byte
// read, so that it can neither hang the run nor feed it without end.
struct OpenedInput {
  FileHandle file;
  LoadResult failure;      // when file is null
  std::uint64_t size = 0;  // as the file system gave it on opening
};

OpenedInput failed_open(LoadStatus status, int error) { return {nullptr, {status, error}, 0}; }

// The reads below fill buffers of their own, of the whole file or of large
// pieces: a stream buffer would only add a copy, an allocation and, in
// glibc, an fstat call for each file.
void unbuffered(std::FILE* file) { std::setvbuf(file, nullptr, _IONBF, 0); }

#ifdef _WIN32
OpenedInput open_input(const std::string& path) {
  errno = 0;
  FileHandle file{open_file(path, "rb")};
  if (!file) return failed_open(LoadStatus::cannot_open, errno != 0 ? errno : EIO);
  // Devices (CON, NUL, COM1) and pipes are files of other types to Windows.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  const long long size = _filelengthi64(_fileno(file.get()));
  if (GetFileType(handle) != FILE_TYPE_DISK || size < 0) return failed_open(LoadStatus::not_regular, 0);
  unbuffered(file.get());
  return {std::move(file), {}, static_cast<std::uint64_t>(size)};
}
#else
OpenedInput open_input(const std::string& path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer. It is
  // cleared again for a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed_open(LoadStatus::cannot_open, errno != 0 ? errno : EIO);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno != 0 ? errno : EIO;
    ::close(fd);
    return failed_open(LoadStatus::cannot_read, error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return failed_open(LoadStatus::not_regular, 0);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileHandle file{fdopen(fd, "rb")};
  if (!file) {
    const int error = errno != 0 ? errno : EIO;
    ::close(fd);
    return failed_open(LoadStatus::cannot_open, error);
  }
  unbuffered(file.get());
  return {std::move(file), {}, static_cast<std::uint64_t>(status.st_size)};
}
#endif

LoadResult read_failure(InputBytes& bytes) {
  const int error = errno != 0 ? errno : EIO;
  bytes.clear();
  return {LoadStatus::cannot_read, error};
}

LoadResult too_large(InputBytes& bytes) {
  bytes.clear();
  return {LoadStatus::too_large, 0};
}

// The rest of an uncompressed file, after the start already read.
LoadResult read_plain(std::FILE* file, std::span<const std::uint8_t> start, std::uint64_t expected,
                      InputBytes& bytes) {
  if (too_large_for_vgm(expected) || expected >= SIZE_MAX) return too_large(bytes);
  // Reading up to the end of the file rather than trusting its size: the
  // file may grow or shrink while it is read. One byte more than expected,
  // so that the first read already meets the end.
  bytes.resize(std::max<std::size_t>(static_cast<std::size_t>(expected) + 1, kSmallestBuffer));
  prefault(bytes);
  std::copy(start.begin(), start.end(), bytes.begin());
  std::size_t filled = start.size();
  for (;;) {
    errno = 0;
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file);
    if (std::ferror(file)) return read_failure(bytes);
    if (filled < bytes.size()) break;  // a short read without an error is the end of the file
    if (too_large_for_vgm(filled)) return too_large(bytes);
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{bytes.size()} * 2, kLargestInputFile + 1)));
  }
  bytes.resize(filled);
  return {};
}

// The last member's ISIZE field, read by a seek to the file's end and back to
// resume, the position after the magic. False when the file cannot be put
// back at resume.
bool read_trailer_hint(std::FILE* file, long resume, std::uint64_t size, std::uint64_t& hint) {
  std::array<std::uint8_t, 4> field{};
  hint = 0;
  if (size < field.size() + static_cast<std::uint64_t>(resume) || std::fseek(file, -4, SEEK_END) != 0) return true;
  if (std::fread(field.data(), 1, field.size(), file) == field.size()) hint = inflated_size_hint(field, size);
  errno = 0;
  return std::fseek(file, resume, SEEK_SET) == 0;
}

// The compressed stream, read a piece at a time and inflated as it comes.
LoadResult read_gzip(std::FILE* file, std::span<const std::uint8_t> start, std::uint64_t size, InputBytes& bytes) {
  std::uint64_t hint = 0;
  if (!read_trailer_hint(file, static_cast<long>(start.size()), size, hint)) return read_failure(bytes);
  GzipInflater inflater(bytes, size, hint);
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

bool too_large_for_vgm(std::uint64_t size) { return size > kLargestInputFile; }

LoadResult load_input(InputBytes& bytes, const std::string& path) {
  const OpenedInput input = open_input(path);
  if (!input.file) return input.failure;
  // The first two bytes tell gzip from the rest.
  std::array<std::uint8_t, 2> magic{};
  errno = 0;
  const std::span<const std::uint8_t> start(magic.data(), std::fread(magic.data(), 1, magic.size(), input.file.get()));
  if (std::ferror(input.file.get())) return read_failure(bytes);
  if (starts_gzip(start)) return read_gzip(input.file.get(), start, input.size, bytes);
  return read_plain(input.file.get(), start, input.size, bytes);
}

LoadResult load_plain_input(InputBytes& bytes, const std::string& path) {
  const OpenedInput input = open_input(path);
  if (!input.file) return input.failure;
  return read_plain(input.file.get(), {}, input.size, bytes);
}
