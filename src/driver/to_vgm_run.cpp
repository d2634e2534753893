#include "driver/to_vgm_run.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "driver/command_line.h"
#include "convert/escaped_path.h"
#include "driver/progress.h"
#include "convert/report.h"
#include "driver/report_to_vgm.h"
#include "driver/to_vgm_inputs.h"
#include "io/file_system.h"
#include "io/input_file.h"
#include "io/replacing_file.h"
#include "io/same_file.h"
#include "io/vgm_names.h"
#include "to_vgm/vgm_from_psg.h"

namespace {

// A clock or frame rate of zero leaves the default of VgmSettings in place.
to_vgm::VgmSettings settings_of(const CommandLine& line) {
  to_vgm::VgmSettings settings;
  if (line.options.target_clock != 0) settings.clock = line.options.target_clock;
  if (line.options.frame_rate != 0.0) settings.frame_rate = line.options.frame_rate;
  if (line.to_vgm.ym2149) settings.chip = to_vgm::AyType::ym2149;
  return settings;
}

// True when path names anything: a file, a folder, a link (a broken one too).
bool names_an_entry(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(file_system_path(path), error));
}

bool load_psg(const std::string& path, InputBytes& bytes) {
  const LoadResult loaded = load_plain_input(bytes, path);
  if (loaded.status != LoadStatus::loaded) print_load_failure(path, loaded);
  return loaded.status == LoadStatus::loaded;
}

// The whole file under its final name, or nothing there new. Without force
// the file system refuses the name when something holds it by then.
bool write_vgm(const std::string& output, const to_vgm::PsgToVgm& vgm, bool force) {
  ReplacingFile file(output);
  const bool written = vgm.write([&](std::span<const std::uint8_t> piece) { return file.write(piece); }) &&
                       file.close() && file.check_final_name() &&
                       (force ? file.replace() : file.place_without_replacing());
  if (written) return true;
  if (!force && file.error() == EEXIST) {
    print_output_kept(output);
  } else {
    print_write_failure(output, file.error());
  }
  return false;
}

// The conversions of one run, and the outputs written so far, so that no
// two inputs write one file: the later one fails, as in the conversion of
// VGM logs (output_claims.h).
class ToVgmRun {
 public:
  ToVgmRun(const CommandLine& line, const std::vector<VgmInput>& inputs)
      : settings_(settings_of(line)), force_(line.to_vgm.force) {
    for (const VgmInput& input : inputs) {
      if (!input.output.empty()) keys_.learn(input.input.path);
    }
    // A pair's second file, "*.2.psg", is no output's name: only the first can be.
    for (const VgmInput& input : inputs) {
      if (!input.output.empty()) input_keys_.insert(keys_.key(input.input.path));
    }
  }

  bool convert(const VgmInput& input) {
    InputBytes first;
    InputBytes second;
    if (!load_psg(input.input.path, first) || (!input.second.empty() && !load_psg(input.second, second))) return false;
    to_vgm::VgmSettings settings = settings_;
    settings.title = vgm_title(input.output);
    std::vector<std::span<const std::uint8_t>> psgs{first};
    if (!input.second.empty()) psgs.emplace_back(second);
    const to_vgm::PsgToVgm vgm(std::move(psgs), settings);
    if (!vgm.failure().empty()) {
      print_psg_failure(vgm.failed_input() == 0 ? input.input.path : input.second, vgm.failure());
      return false;
    }
    return claim(input) && write(input.output, vgm);
  }

 private:
  bool claim(const VgmInput& input) {
    if (input_keys_.contains(keys_.key(input.output))) {
      print_output_is_input(input.input.path, input.output);
      return false;
    }
    const auto [owner, claimed] = owners_.emplace(keys_.key(input.output), input.input.path);
    if (!claimed) print_same_output(input.input.path, input.output, owner->second);
    return claimed;
  }

  bool write(const std::string& output, const to_vgm::PsgToVgm& vgm) {
    if (!force_ && names_an_entry(output)) {
      print_output_kept(output);
      return false;
    }
    if (!write_vgm(output, vgm, force_)) return false;
    print_vgm_written(output);
    return true;
  }

  to_vgm::VgmSettings settings_;
  bool force_;
  SameFileKeys keys_;
  std::map<std::string, std::string> owners_;  // the input that writes each output, by the output's key
  std::set<std::string> input_keys_;           // no output replaces an input of the run, read or not
};

// A file too large for memory fails alone.
bool convert_guarded(ToVgmRun& run, const VgmInput& input) {
  // Caught around one input, so the loop can go on; the buffers local to convert() are destroyed
  // before the message is printed.
  try {
    return run.convert(input);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return false;
  }
}

// One input of a run over several, after its name line.
bool run_input(ToVgmRun& run, const VgmInput& input) {
  if (input.second.empty()) {
    print_input_name(input.input.path);
  } else {
    print_pair_name(input.input.path, input.second);
  }
  // An unreadable folder has a name line and counts as failed, but it has no output name and must
  // not reach convert().
  if (input.input.kind != RunInput::Kind::folder_failure) return convert_guarded(run, input);
  print_folder_failure(input.input.path, input.input.folder_error);
  return false;
}

int convert_each(ToVgmRun& run, const std::vector<VgmInput>& inputs) {
  std::size_t counted = 0;
  // The progress line needs its total before the loop starts. Skipped items are in neither the
  // total nor the index: three files and one skipped item give a total of 3 and indices 0 to 2.
  for (const VgmInput& input : inputs) counted += is_counted(input.input) ? 1 : 0;
  Progress progress(counted);
  unsigned converted = 0;
  unsigned failed = 0;
  std::size_t index = 0;
  for (const VgmInput& input : inputs) {
    if (!is_counted(input.input)) {
      print_skipped(input.input.skipped);
      continue;
    }
    progress.starting(index, input.input.path);
    // The conditional yields the counter itself, so exactly one of the two goes up for each
    // counted input.
    ++(run_input(run, input) ? converted : failed);
    progress.finished(index++);
  }
  print_summary(converted, failed);
  // A run with nothing to convert, such as an empty folder, has no failures and returns 0.
  return failed == 0 ? 0 : 1;
}

}  // namespace

int convert_to_vgm(const CommandLine& line) {
  const std::vector<VgmInput> inputs = pair_psg_inputs(expand_folders(line.paths, has_psg_name));
  ToVgmRun run(line, inputs);
  // A path that is no folder gives exactly one input, so inputs[0] exists; a folder may give none
  // and has to take the loop.
  if (line.paths.size() == 1 && !is_folder(line.paths[0])) return convert_guarded(run, inputs[0]) ? 0 : 1;
  print_paths_escaped(true);
  return convert_each(run, inputs);
}
