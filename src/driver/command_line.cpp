#include "driver/command_line.h"

#include <charconv>
#include <string_view>

namespace {

// A number of jobs from 1 to kMostJobs, or 0 when text is none.
unsigned parse_jobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs > kMostJobs) return 0;
  return jobs;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended) {
      line.paths.emplace_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help") {
      return {CommandLine::Action::help, {}, 0, {}};
    } else if (argument == "--version") {
      return {CommandLine::Action::version, {}, 0, {}};
    } else if (argument.starts_with("--jobs=") || argument == "--jobs" || argument == "-j") {
      const bool separate = !argument.starts_with("--jobs=");
      const std::string_view value = separate ? (i + 1 < argc ? std::string_view(argv[++i]) : "") : argument.substr(7);
      line.jobs = parse_jobs(value);
      if (line.jobs == 0) {
        line.action = CommandLine::Action::bad_option;
        line.bad_option = std::string(argument) + (separate ? " " : "") + (separate ? std::string(value) : "");
        return line;
      }
    } else {
      line.paths.emplace_back(argument);
    }
  }
  if (!line.paths.empty()) line.action = CommandLine::Action::convert;
  return line;
}
