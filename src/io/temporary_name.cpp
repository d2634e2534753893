/*
 * Builds a name in the final path's own directory, which keeps the later rename within it, and
 * supplies the random number that sets one attempt's name apart from the next.
 */
#include "io/temporary_name.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <random>

namespace {

constexpr std::size_t kKeptNameLength = 120;

}  // namespace

std::string temporary_name(const std::string& final_path, std::string_view separators, unsigned long pid,
                           std::uint64_t random) {
  const std::size_t name_start = final_path.find_last_of(separators);
  // For "out/a.vgm" split at "/", start is 4; with no separator it is 0 and the directory part is
  // empty.
  const std::size_t start = name_start == std::string::npos ? 0 : name_start + 1;
  const std::string_view name = std::string_view(final_path).substr(start, kKeptNameLength);
  char suffix[64];
  // At most 47 characters (10, then 20 for a 64-bit pid, a dash and 16 hex digits), so 64 bytes
  // hold it with its terminator.
  std::snprintf(suffix, sizeof suffix, ".tickdump-%lu-%016llx", pid, static_cast<unsigned long long>(random));
  return final_path.substr(0, start) + "." + std::string(name) + suffix;
}

namespace {

std::uint64_t random_seed() {
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    return now ^ (static_cast<std::uint64_t>(device()) << 32U) ^ device();
  } catch (const std::exception&) {
    return now;
  }
}

}  // namespace

// Seeded once per thread: a random device for each name cost 8 % of a run
// over many small files (bench/README.md).
std::uint64_t temporary_name_random() {
  thread_local std::mt19937_64 generator(random_seed());
  return generator();
}
