#pragma once
// Test fixtures: states as the stages leave them, PSG files, temporary folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/conversion_state.h"
#include "estimate/first_walk.h"
#include "vgm/header.h"

using Bytes = std::vector<std::uint8_t>;

// A state as the driver leaves it before the timing stage.
inline ConversionState loaded_state(const Bytes& file) {
  ConversionState state;
  state.file_bytes.assign(file.begin(), file.end());
  read_header(state);
  return state;
}

// A state of the mode of options as the timing stage leaves it (the first
// tick found), cut at frame_period in place of the estimate.
inline ConversionState timed_state(const Bytes& file, double frame_period, const ConversionOptions& options = {}) {
  ConversionState state;
  state.options = options;
  state.file_bytes.assign(file.begin(), file.end());
  if (read_header(state)) {
    IntervalHistogram histogram;
    collect_intervals(state, histogram);
  }
  state.frame_period = frame_period;
  return state;
}

// Equal byte arrays, or where they first differ: for arrays too long for a
// failure to print whole.
template <typename Actual>
testing::AssertionResult same_bytes(const Actual& actual, const Bytes& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
  const auto at = a - actual.begin();
  auto failure = testing::AssertionFailure() << actual.size() << " bytes, " << expected.size() << " expected; first differing at "
                                             << at << ": ";
  failure << (a == actual.end() ? std::string("end") : std::to_string(+*a)) << " where "
          << (e == expected.end() ? std::string("end") : std::to_string(+*e)) << " was expected";
  return failure;
}

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tickdump-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string read_text(const std::filesystem::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The 17-byte preamble of every PSG file, then the stream.
inline Bytes psg_file(const Bytes& stream) {
  Bytes file{0x50, 0x53, 0x47, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}
