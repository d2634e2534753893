#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "dir/.name.tickdump-PID-RANDOM" beside "dir/name", where the directory
// ends at the last of separators. The name keeps at most 120 bytes of the
// final name, so that it stays within the file system's limit on a name
// (255 bytes as a rule).
std::string temporary_name(const std::string& final_path, std::string_view separators, unsigned long pid,
                           std::uint64_t random);

// The random part of a temporary name, from a generator each thread seeds
// once from the system's random device and the clock. Where the system
// offers no random device, the clock still makes a name no other run picks
// at the same moment; a name taken anyway is skipped by the exclusive create.
std::uint64_t temporary_name_random();
