#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "io/file_system.h"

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

}  // namespace

LoadResult load_input(InputBytes& bytes, const std::string& path) {
  errno = 0;
  const FileHandle file{open_file(path, "rb")};
  if (!file) return {LoadStatus::cannot_open, errno != 0 ? errno : EIO};
  // Reading up to the end of the file rather than trusting a seek: a directory
  // opens on Linux and fails only here, and pipes have no size at all.
  // One byte more than expected, so that the first read already meets the end.
  bytes.resize(std::max<std::size_t>(expected_size(path) + 1, kSmallestBuffer));
  std::size_t filled = 0;
  for (;;) {
    errno = 0;
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
    if (std::ferror(file.get())) {
      const int error = errno != 0 ? errno : EIO;
      bytes.clear();
      return {LoadStatus::cannot_read, error};
    }
    if (filled < bytes.size()) break;  // a short read without an error is the end of the file
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  return {};
}
