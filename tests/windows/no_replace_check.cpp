// Under Wine: a file that takes the name of a --to-vgm output while it is
// written is kept (MoveFileExW without MOVEFILE_REPLACE_EXISTING), and
// --force replaces it. Prints what went wrong; exits 1 then.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "no_replace_check.h"

int main() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tickdump-no-replace-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  const std::string failure = no_replace_check::run(folder);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::printf("%s\n", failure.empty() ? "a file put at the output's name before the move is kept" : failure.c_str());
  return failure.empty() ? 0 : 1;
}
