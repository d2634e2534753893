#include "psg/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/file_system.h"

namespace {

bool write_all(std::FILE* file, const std::uint8_t* bytes, std::size_t size) {
  return std::fwrite(bytes, 1, size, file) == size;
}

// Creates or truncates path and fills it with the preamble and stream. A file
// that this call opened and could not complete is removed, so that no partial
// PSG file is left behind.
bool write_psg_file(const std::string& path, const ByteArray& stream) {
  errno = 0;
  std::FILE* file = open_file(path, "wb");
  if (file == nullptr) {
    std::printf("cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = write_all(file, psg::kPreamble.data(), psg::kPreamble.size()) &&
            write_all(file, stream.data(), stream.size()) && std::fflush(file) == 0;
  int error = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) return true;
  // Only a regular file can be one this run created or truncated; never remove
  // a device or anything else that happened to accept the open.
  const std::filesystem::path written = file_system_path(path);
  std::error_code ignored;
  if (std::filesystem::is_regular_file(written, ignored)) std::filesystem::remove(written, ignored);
  std::printf("cannot write %s: %s\n", path.c_str(), std::strerror(error != 0 ? error : EIO));
  return false;
}

}  // namespace

bool write_outputs(const ConversionState& state) {
  if (!state.dual) return write_psg_file(state.single_name, state.chip_streams[0]);
  return write_psg_file(state.dual_names[0], state.chip_streams[0]) &&
         write_psg_file(state.dual_names[1], state.chip_streams[1]);
}
