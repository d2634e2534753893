/*
 * Carries out the file calls through the wide-character C runtime and Win32, each path first
 * passed to file_system_path; the runtime's failures show in errno, while the renames map
 * GetLastError to a few errno values.
 */
#include "io/system_file.h"

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "io/file_system.h"

namespace system_file {

const std::string_view kSeparators = "/\\";

unsigned long process_id() { return static_cast<unsigned long>(_getpid()); }

int create_exclusively(const std::string& path) {
  // _O_BINARY keeps the runtime from writing each 0x0A byte as 0x0D 0x0A.
  return _wopen(file_system_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::ptrdiff_t write_some(int fd, const std::uint8_t* bytes, std::size_t size) {
  // _write takes an unsigned count and returns an int, so one call is capped at 1 GiB: 3 GiB takes
  // at least three.
  const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30));
  return _write(fd, bytes, chunk);
}

int close(int fd) { return _close(fd) == 0 ? 0 : errno; }

void remove(const std::string& path) { _wunlink(file_system_path(path).c_str()); }

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(file_system_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

int rename_over(const std::string& from, const std::string& to) {
  if (MoveFileExW(file_system_path(from).c_str(), file_system_path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return 0;
  }
  return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

int rename_without_replacing(const std::string& from, const std::string& to) {
  // With no replace flag the move itself fails on a taken name, so no earlier check is needed.
  if (MoveFileExW(file_system_path(from).c_str(), file_system_path(to).c_str(), 0) != 0) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return EEXIST;
  return error == ERROR_ACCESS_DENIED ? EACCES : EIO;
}

}  // namespace system_file
