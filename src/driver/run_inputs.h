#pragma once
// The inputs of a run over several paths, in the order the paths are given:
// a file as itself, a folder as what its listing found (the folders below it
// that could not be read, what it left alone, then its VGM files). May
// include io/.

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "io/input_paths.h"
#include "io/vgm_names.h"

struct RunInput {
  enum class Kind {
    named_file,      // named on the command line: named by the rule for its whole path
    listed_file,     // found in a folder: named by its own name
    folder_failure,  // a folder that could not be read
    skipped,         // what a folder listing left alone: a line, not a file
  };
  Kind kind = Kind::named_file;
  std::string path;
  std::error_code folder_error;
  SkippedEntries skipped;
};

// The paths in the order given, each folder as what its listing found: the
// files whose names pass taken (VGM logs by default).
std::vector<RunInput> expand_folders(const std::vector<std::string>& paths, FileNameTest taken = has_vgm_name);

// False for what a folder left alone: it is no file, converted or failed.
bool is_counted(const RunInput& input);
std::size_t counted_inputs(const std::vector<RunInput>& inputs);
