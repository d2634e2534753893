#pragma once
// What a loader of input bytes (gzip_input.h, input_memory.h) made of some
// bytes: its result, the bytes as a plain vector to compare with what was
// packed, and the memory it reserved for them.

#include <cstddef>

#include "fixtures.h"
#include "io/input_allocator.h"
#include "io/input_file.h"

inline Bytes bytes_of(const InputBytes& loaded) { return Bytes(loaded.begin(), loaded.end()); }

struct Loaded {
  LoadResult result;
  Bytes bytes;
  std::size_t capacity = 0;
};

// Runs load(out), out starting as given, and keeps what it made.
template <typename Load>
Loaded load_into(InputBytes out, Load load) {
  const LoadResult result = load(out);
  return {result, bytes_of(out), out.capacity()};
}
