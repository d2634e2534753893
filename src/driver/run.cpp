#include "driver/run.h"

#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "driver/command_line.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "io/input_file.h"
#include "io/input_paths.h"
#include "psg/writer.h"

namespace {

// One input of a run over several: a file to convert, or a folder that
// could not be read.
struct Input {
  std::string path;
  std::error_code folder_error;
};

// A gzip file named X.vgz gets the outputs of X.vgm (X.VGZ those of X.VGM);
// any other keeps the naming rule of its own name.
std::string name_for_outputs(const std::string& path, const LoadResult& loaded) {
  if (!loaded.gzip || !has_vgz_name(path)) return path;
  const std::string base = path.substr(0, path.size() - 4);
  return base + (path.ends_with(".vgz") ? ".vgm" : ".VGM");
}

// Each file from a fresh record, freed before the next file is read, so that
// nothing of one file reaches the next and memory is that of the largest.
int convert_file(const std::string& path, const ConversionOptions& options) {
  ConversionState state;
  state.options = options;
  const LoadResult loaded = load_input(state.file_bytes, path);
  if (loaded.status != LoadStatus::loaded) {
    print_load_failure(path, loaded);
    return 1;
  }
  build_output_names(state, name_for_outputs(path, loaded));
  PsgFiles files;
  return convert_loaded(state, files);
}

// A file too large for memory fails alone; the run goes on with the next.
int convert_guarded(const std::string& path, const ConversionOptions& options) {
  try {
    return convert_file(path, options);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return 1;
  }
}

// The paths in the order given, each folder as the VGM files below it.
std::vector<Input> expand(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  for (const std::string& path : paths) {
    if (!is_folder(path)) {
      inputs.push_back({path, {}});
      continue;
    }
    const FolderListing listing = list_vgm_files(path);
    for (const PathFailure& failure : listing.failures) inputs.push_back({failure.path, failure.error});
    for (const std::string& file : listing.files) inputs.push_back({file, {}});
  }
  return inputs;
}

int convert_each(const std::vector<Input>& inputs, const ConversionOptions& options) {
  print_paths_escaped(true);
  Progress progress(inputs.size());
  unsigned converted = 0;
  unsigned failed = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    progress.starting(i, inputs[i].path);
    print_input_name(inputs[i].path);
    int status = 1;
    if (inputs[i].folder_error) {
      print_folder_failure(inputs[i].path, inputs[i].folder_error);
    } else {
      status = convert_guarded(inputs[i].path, options);
    }
    ++(status == 0 ? converted : failed);
    progress.finished(i);
  }
  print_summary(converted, failed);
  return failed == 0 ? 0 : 1;
}

int convert_paths(const std::vector<std::string>& paths, const ConversionOptions& options) {
  // One file on its own reports as it always has: no name line, no summary.
  if (paths.size() == 1 && !is_folder(paths[0])) return convert_file(paths[0], options);
  return convert_each(expand(paths), options);
}

}  // namespace

int run_tickdump(int argc, const char* const* argv) {
  const CommandLine line = parse_command_line(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      print_help(options_help());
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
  return convert_paths(line.paths, line.options);
}
