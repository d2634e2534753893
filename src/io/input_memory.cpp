#include "io/input_memory.h"


LoadResult load_input_bytes(std::span<const std::uint8_t> file, InputBytes& bytes, std::uint64_t largest_input) {
  if (starts_gzip(file)) {
    LoadResult result = inflate_gzip(file, bytes, largest_input);
    result.gzip = true;
    return result;
  }
  bytes.clear();
  // A VGM file's end offset is 32-bit: nothing larger can be one.
  if (file.size() > largest_input) return {LoadStatus::too_large, 0};
  bytes.assign(file.begin(), file.end());
  return {};
}
