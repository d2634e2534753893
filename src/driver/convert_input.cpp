#include "driver/convert_input.h"

#include <new>

#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "convert/report.h"
#include "io/input_file.h"
#include "output/files.h"
#include "vgm/header.h"
#include "vgm/ssg.h"

// Each file from a fresh record, freed before the next file is read, so that
// nothing of one file reaches the next and memory is that of the largest.
Outcome convert_file(const std::string& path, bool listed, Turn* turn, const ConversionOptions& options) {
  ConversionState state;
  state.options = options;
  const LoadResult loaded = load_input(state.file_bytes, path);
  if (loaded.status != LoadStatus::loaded) {
    print_load_failure(path, loaded);
    return {};
  }
  if (loaded.trailing_garbage) print_trailing_garbage();
  const std::string name = name_for_outputs(path, loaded.gzip);
  if (listed) {
    build_output_names_in_folder(state, name);
  } else {
    build_output_names(state, name);
  }
  // The header says how many outputs there are; a file that is no VGM writes none.
  if (turn != nullptr && read_header(state)) {
    if (const auto clash = turn->claim(output_names(state))) {
      if (clash->earlier.empty()) {
        print_output_is_input(path, clash->output);
      } else {
        print_same_output(path, clash->output, clash->earlier);
      }
      return {};
    }
  }
  OutputFiles files;
  const int status = convert_loaded(state, files);
  // Told of in the summary of a run over several files only.
  const bool ssg_only = turn != nullptr && status == 0 && !options.ssg && holds_ssg_only(state);
  return {status, ssg_only};
}

Outcome run_input(const RunInput& input, std::size_t index, OutputClaims& claims, const ConversionOptions& options) {
  Turn turn(claims, index);
  if (input.kind == RunInput::Kind::skipped) {
    print_skipped(input.skipped);
    return {0, false};
  }
  print_input_name(input.path);
  if (input.kind == RunInput::Kind::folder_failure) {
    print_folder_failure(input.path, input.folder_error);
    return {};
  }
  // A file too large for memory fails alone; the run goes on with the next.
  try {
    return convert_file(input.path, input.kind == RunInput::Kind::listed_file, &turn, options);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return {};
  }
}

void Tally::count(const RunInput& input, const Outcome& outcome) {
  if (!is_counted(input)) return;
  ++(outcome.status == 0 ? converted : failed);
  if (outcome.ssg_only) ++ssg_only;
}

int Tally::finish() const {
  print_summary(converted, failed, ssg_only);
  return failed == 0 ? 0 : 1;
}
