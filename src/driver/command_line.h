#pragma once

#include <string>
#include <vector>

// What the command line asks for. --help and --version are the only
// options, and "--" ends them, so that a file named "--help" can still be
// converted; every other argument is a path.
struct CommandLine {
  enum class Action { convert, help, version, usage };
  Action action = Action::usage;
  std::vector<std::string> paths;
};

CommandLine parse_command_line(int argc, const char* const* argv);
