/*
 * Asks the system for a path's two identifying numbers through one helper per platform; the two
 * public functions differ only in whether a link at the path's end is followed.
 */
#include "io/file_identity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
std::optional<FileIdentity> identity_by_handle(const std::filesystem::path& path, DWORD flags) {
  // Access 0 asks for attributes alone, and full sharing lets the open succeed beside other users
  // of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  // Widened before the shift, since shifting 32 bits by 32 is undefined: high 1 and low 2 give
  // 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      std::uint64_t{info.nFileIndexHigh} << 32U | std::uint64_t{info.nFileIndexLow}};
}
#else
std::optional<FileIdentity> identity_of(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
#endif

}  // namespace

#ifdef _WIN32
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) { return identity_by_handle(path, 0); }

std::optional<FileIdentity> entry_identity(const std::filesystem::path& path) {
  return identity_by_handle(path, FILE_FLAG_OPEN_REPARSE_POINT);
}
#else
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<FileIdentity> entry_identity(const std::filesystem::path& path) {
  struct stat status {};
  // A dangling link still has an identity here, while stat fails on it.
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}
#endif
