/*
 * Turns the command line into one action and its exit status: help and version give 0, a usage or
 * command-line error gives 1. Conversions go on to convert_paths, which picks the run.
 */
#include "driver/run.h"

#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/convert_input.h"
#include "convert/escaped_path.h"
#include "driver/help.h"
#include "driver/parallel_run.h"
#include "convert/report.h"
#include "driver/run_inputs.h"
#include "driver/to_vgm_run.h"
#include "io/input_paths.h"

namespace {

int convert_paths(const CommandLine& line) {
  // Comes first because that run expands folders and handles a lone path itself.
  if (line.to_vgm.asked) return convert_to_vgm(line);
  // One file on its own reports as it always has: no name line, no summary.
  if (line.paths.size() == 1 && !is_folder(line.paths[0])) {
    return convert_file(line.paths[0], false, nullptr, line.options).status;
  }
  // A single folder comes here too, even if it holds one file.
  const std::vector<RunInput> inputs = expand_folders(line.paths);
  // Set before convert_each reports any path; the lone file above keeps the unescaped default.
  print_paths_escaped(true);
  return convert_each(inputs, line.jobs, line.options);
}

}  // namespace

int run_tickdump(int argc, const char* const* argv) {
  const CommandLine line = parse_command_line(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      print_help();
      return 0;
    case CommandLine::Action::version:
      print_version();
      return 0;
    case CommandLine::Action::usage:
      print_usage();
      return 1;
    case CommandLine::Action::error:
      print_command_line_error(line.error);
      return 1;
    case CommandLine::Action::convert:
      break;
  }
  return convert_paths(line);
}
