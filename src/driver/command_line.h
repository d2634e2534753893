#pragma once

#include <string>
#include <vector>

// What the command line asks for. "--" ends the options, so that a file
// named "--help" can still be converted; every other argument is a path.
struct CommandLine {
  enum class Action { convert, help, version, usage, bad_option };
  Action action = Action::usage;
  std::vector<std::string> paths;
  // Files converted at once; 0 for as many as the machine has cores.
  unsigned jobs = 0;
  std::string bad_option;  // the argument that could not be taken
};

// The most files converted at once.
inline constexpr unsigned kMostJobs = 64;

CommandLine parse_command_line(int argc, const char* const* argv);
