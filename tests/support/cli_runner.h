#pragma once
// Runs the built tickdump binary in a folder and captures what it leaves.

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>

#include "fixtures.h"

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the binary in dir with the given shell-quoted arguments; shell_prefix
// may set limits before it starts, and launcher is a command that starts it.
inline RunResult run_in(const TempDir& dir, const std::string& args, const std::string& shell_prefix = "",
                        const std::string& launcher = "") {
  TempDir capture;
  const std::string command = "cd '" + dir.path().string() + "' && " + shell_prefix + " exec " + launcher +
                              " '" TICKDUMP_BINARY "' " + args + " >'" + (capture / "out").string() + "' 2>'" +
                              (capture / "err").string() + "'";
  const int raw = std::system(command.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return {status, read_text(capture / "out"), read_text(capture / "err")};
}

inline std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    files.insert(std::filesystem::relative(entry.path(), dir.path()).generic_string());
  }
  return files;
}

