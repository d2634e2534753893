#pragma once
// An input file already in memory, as the web page hands it over, loaded the
// way load_input loads a file from disk: a file that begins with the gzip
// magic, whatever its name, is inflated with the same limits (see
// gzip_input.h), and anything else is copied as it is.

#include <cstdint>
#include <span>

#include "io/gzip_input.h"
#include "io/input_allocator.h"
#include "io/input_file.h"

// Fills bytes from file; on failure bytes is left empty. No input may give more
// than largest_input bytes (kLargestInflatedVgm but in tests): a plain file
// larger than that fails as "File too large", a gzip stream stops there.
LoadResult load_input_bytes(std::span<const std::uint8_t> file, InputBytes& bytes,
                            std::uint64_t largest_input = kLargestInflatedVgm);
