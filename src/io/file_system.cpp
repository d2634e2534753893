/*
 * Converts between UTF-8 strings and file system paths, and opens files by way of that conversion
 * on Windows.
 */
#include "io/file_system.h"

#include <string_view>

#ifdef _WIN32
#include <wchar.h>  // _wfopen
#endif

std::filesystem::path file_system_path(const std::string& path) {
#ifdef _WIN32
  // The char8_t type is what makes the path constructor decode the bytes as UTF-8.
  const std::u8string_view utf8(reinterpret_cast<const char8_t*>(path.data()), path.size());
  return std::filesystem::path(utf8);
#else
  return std::filesystem::path(path);
#endif
}

std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
  const std::string_view narrow_mode(mode);
  // Widening char by char holds for ASCII modes such as "rb".
  const std::wstring wide_mode(narrow_mode.begin(), narrow_mode.end());
  return _wfopen(file_system_path(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::string generic_utf8_path(const std::filesystem::path& path) {
  const std::u8string utf8 = path.generic_u8string();
  return std::string(utf8.begin(), utf8.end());
}
