#include "driver/command_line.h"

#include <string_view>

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && argument == "--help") {
      return {CommandLine::Action::help, {}};
    } else if (!options_ended && argument == "--version") {
      return {CommandLine::Action::version, {}};
    } else {
      line.paths.emplace_back(argument);
    }
  }
  if (!line.paths.empty()) line.action = CommandLine::Action::convert;
  return line;
}
