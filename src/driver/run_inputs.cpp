/*
 * Flattens the given paths into one list in their order. Unreadable folders and skipped entries
 * become items of their own, so a later step can report them in their place among the files.
 */
#include "driver/run_inputs.h"

#include <algorithm>

std::vector<RunInput> expand_folders(const std::vector<std::string>& paths, FileNameTest taken) {
  std::vector<RunInput> inputs;
  // Declared outside the loop so that each listing is handed the same record as the ones before
  // it.
  ListedFolders listed;
  for (const std::string& path : paths) {
    if (!is_folder(path)) {
      inputs.push_back({RunInput::Kind::named_file, path, {}, {}});
      continue;
    }
    const FolderListing listing = list_files(path, listed, taken);
    for (const PathFailure& failure : listing.failures) {
      inputs.push_back({RunInput::Kind::folder_failure, failure.path, failure.error, {}});
    }
    for (const SkippedEntries& skipped : listing.skipped) {
      inputs.push_back({RunInput::Kind::skipped, skipped.folder, {}, skipped});
    }
    for (const std::string& file : listing.files) inputs.push_back({RunInput::Kind::listed_file, file, {}, {}});
  }
  return inputs;
}

bool is_counted(const RunInput& input) { return input.kind != RunInput::Kind::skipped; }

// An unreadable folder counts, since it is reported as a failure: two files, one such folder and
// one skipped item give 3.
std::size_t counted_inputs(const std::vector<RunInput>& inputs) {
  return static_cast<std::size_t>(std::count_if(inputs.begin(), inputs.end(), is_counted));
}
