#pragma once

#include <cstdint>
#include <string>

#include "io/input_allocator.h"

enum class LoadStatus : std::uint8_t {
  loaded,
  cannot_open,  // error holds the reason (errno)
  cannot_read,  // error holds the reason (errno)
};

struct LoadResult {
  LoadStatus status = LoadStatus::loaded;
  int error = 0;
};

// Reads the whole file at path into bytes; on failure bytes is left empty.
LoadResult load_input(InputBytes& bytes, const std::string& path);
