#pragma once
// Runs the built tickdump binary in a folder and captures what it leaves.
// Every test that runs the binary starts it through start_in.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "fixtures.h"

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Starts the binary in dir with the given shell-quoted arguments, its
// standard output and error on the descriptors given (-1: /dev/null, and the
// caller's standard error). shell_prefix may set limits before it starts,
// and launcher is a command that starts it. The process id is the binary's own.
inline pid_t start_in(const TempDir& dir, const std::string& args, int out = -1, int err = -1,
                      const std::string& shell_prefix = "", const std::string& launcher = "") {
  const std::string command =
      "cd '" + dir.path().string() + "' && " + shell_prefix + " exec " + launcher + " '" TICKDUMP_BINARY "' " + args;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out < 0) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  }
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of a run, or -1 when a signal ended it.
inline int wait_for_exit(pid_t pid) {
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline int open_for_capture(const std::filesystem::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Runs the binary to its end and captures its standard output and error.
inline RunResult run_in(const TempDir& dir, const std::string& args, const std::string& shell_prefix = "",
                        const std::string& launcher = "") {
  TempDir capture;
  const int out = open_for_capture(capture / "out");
  const int err = open_for_capture(capture / "err");
  const int status = wait_for_exit(start_in(dir, args, out, err, shell_prefix, launcher));
  close(out);
  close(err);
  return {status, read_text(capture / "out"), read_text(capture / "err")};
}

inline std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    files.insert(std::filesystem::relative(entry.path(), dir.path()).generic_string());
  }
  return files;
}
