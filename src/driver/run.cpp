#include "driver/run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/command_line.h"
#include "driver/escaped_path.h"
#include "driver/output_claims.h"
#include "driver/output_names.h"
#include "driver/pipeline.h"
#include "driver/progress.h"
#include "driver/help.h"
#include "driver/report.h"
#include "driver/report_output.h"
#include "driver/signals.h"
#include "io/input_file.h"
#include "io/input_paths.h"
#include "io/same_file.h"
#include "io/system_file.h"
#include "psg/writer.h"
#include "vgm/header.h"
#include "vgm/ssg.h"

namespace {

// One entry of a run over several inputs.
struct Input {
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

bool is_counted(const Input& input) { return input.kind != Input::Kind::skipped; }

// What became of one input of a run.
struct Outcome {
  int status = 1;         // 0 when converted
  bool ssg_only = false;  // it holds no AY-3-8910 write but an SSG, which --ssg would convert
};

// Each file from a fresh record, freed before the next file is read, so that
// nothing of one file reaches the next and memory is that of the largest.
// In a run over several files its outputs are claimed first (turn).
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
      print_same_output(path, clash->output, clash->earlier);
      return {};
    }
  }
  PsgFiles files;
  const int status = convert_loaded(state, files);
  // Told of in the summary of a run over several files only.
  const bool ssg_only = turn != nullptr && status == 0 && !options.ssg && holds_ssg_only(state);
  return {status, ssg_only};
}

// One input of a run over several, its report after its name line.
Outcome run_input(const Input& input, std::size_t index, OutputClaims& claims, const ConversionOptions& options) {
  Turn turn(claims, index);
  if (input.kind == Input::Kind::skipped) {
    print_skipped(input.skipped);
    return {0, false};
  }
  print_input_name(input.path);
  if (input.kind == Input::Kind::folder_failure) {
    print_folder_failure(input.path, input.folder_error);
    return {};
  }
  // A file too large for memory fails alone; the run goes on with the next.
  try {
    return convert_file(input.path, input.kind == Input::Kind::listed_file, &turn, options);
  } catch (const std::bad_alloc&) {
    print_out_of_memory();
    return {};
  }
}

// The paths in the order given, each folder as what its listing found: the
// folders that could not be read and what was skipped, then the files.
std::vector<Input> expand(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  ListedFolders listed;
  for (const std::string& path : paths) {
    if (!is_folder(path)) {
      inputs.push_back({Input::Kind::named_file, path, {}, {}});
      continue;
    }
    const FolderListing listing = list_vgm_files(path, listed);
    for (const PathFailure& failure : listing.failures) {
      inputs.push_back({Input::Kind::folder_failure, failure.path, failure.error, {}});
    }
    for (const SkippedEntries& skipped : listing.skipped) {
      inputs.push_back({Input::Kind::skipped, skipped.folder, {}, skipped});
    }
    for (const std::string& file : listing.files) inputs.push_back({Input::Kind::listed_file, file, {}, {}});
  }
  return inputs;
}

struct Tally {
  unsigned converted = 0;
  unsigned failed = 0;
  unsigned ssg_only = 0;

  void count(const Input& input, const Outcome& outcome) {
    if (!is_counted(input)) return;
    ++(outcome.status == 0 ? converted : failed);
    if (outcome.ssg_only) ++ssg_only;
  }
  int finish() const {
    print_summary(converted, failed, ssg_only);
    return failed == 0 ? 0 : 1;
  }
};

// The part of input, up to the end of the part that the naming of its
// outputs cut, which names an existing entry of the outputs' folder: the
// input itself, or a folder of it (music/a.vgm.old for music/a.psg).
std::string entry_beside_outputs(const std::string& input, std::size_t cut) {
  return input.substr(0, input.find_first_of(system_file::kSeparators, cut));
}

// Every output path an input could write, whether it is gzip or not, one
// chip or two, each with the key of the file it names. Every folder's way of
// comparing names is learnt before the first key, so that each folder
// compares all its names one way.
std::vector<OutputClaims::Input> output_candidates(const std::vector<Input>& inputs) {
  constexpr std::size_t kPsgEnding = std::string_view(".psg").size();
  SameFileKeys keys;
  std::vector<OutputClaims::Input> candidates(inputs.size());
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const Input& input = inputs[index];
    if (input.kind != Input::Kind::named_file && input.kind != Input::Kind::listed_file) continue;
    candidates[index].path = input.path;
    for (const bool gzip : {false, true}) {
      ConversionState names;
      const std::string name = name_for_outputs(input.path, gzip);
      if (gzip && name == input.path) break;  // named as it would be as plain VGM
      if (input.kind == Input::Kind::listed_file) {
        build_output_names_in_folder(names, name);
      } else {
        build_output_names(names, name);
      }
      keys.learn(entry_beside_outputs(input.path, names.single_name.size() - kPsgEnding));
      for (const std::string* output : {&names.single_name, &names.dual_names[0], &names.dual_names[1]}) {
        candidates[index].outputs.push_back({*output, {}});
      }
    }
  }
  for (OutputClaims::Input& candidate : candidates) {
    for (OutputClaims::Output& output : candidate.outputs) output.key = keys.key(output.path);
  }
  return candidates;
}

std::size_t counted_inputs(const std::vector<Input>& inputs) {
  return static_cast<std::size_t>(std::count_if(inputs.begin(), inputs.end(), is_counted));
}

// One file after the other, each report printed as it is made.
int convert_in_turn(const std::vector<Input>& inputs, const ConversionOptions& options) {
  Progress progress(counted_inputs(inputs));
  OutputClaims claims(output_candidates(inputs));
  Tally tally;
  std::size_t counted = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (is_counted(inputs[i])) progress.starting(counted, inputs[i].path);
    tally.count(inputs[i], run_input(inputs[i], i, claims, options));
    if (is_counted(inputs[i])) progress.finished(counted++);
  }
  return tally.finish();
}

// Several files at once on worker threads, each taking the next input in
// order; each report is kept whole and printed in the order of the inputs,
// so that the run prints what it prints one file at a time.
class ParallelRun {
 public:
  ParallelRun(const std::vector<Input>& inputs, const ConversionOptions& options)
      : inputs_(inputs), options_(options), outcomes_(inputs.size()), claims_(output_candidates(inputs)) {}

  int run(unsigned jobs) {
    std::vector<std::thread> workers;
    {
      const TerminationSignalsHeld held;  // the workers never take them
      for (unsigned i = 0; i < jobs; ++i) {
        try {
          workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          break;  // as many as the system gives
        }
      }
    }
    if (workers.empty()) work();
    const int status = print_in_order();
    for (std::thread& worker : workers) worker.join();
    return status;
  }

 private:
  struct Kept {
    bool done = false;
    Outcome outcome;
    std::string report;
  };

  void work() {
    for (std::size_t i = next_.fetch_add(1); i < inputs_.size(); i = next_.fetch_add(1)) {
      Kept kept;
      try {
        ReportCapture capture;
        kept.outcome = run_input(inputs_[i], i, claims_, options_);
        kept.report = std::move(capture.text());
      } catch (const std::bad_alloc&) {
        kept.report = "out of memory\n";
      }
      kept.done = true;
      const std::lock_guard lock(mutex_);
      outcomes_[i] = std::move(kept);
      if (is_counted(inputs_[i])) ++finished_;
      changed_.notify_all();
    }
  }

  int print_in_order() {
    Progress progress(counted_inputs(inputs_));
    Tally tally;
    std::size_t shown_finished = 0;
    for (std::size_t printed = 0; printed < inputs_.size();) {
      std::vector<Kept> ready;
      std::size_t finished = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return outcomes_[printed].done || finished_ > shown_finished; });
        for (std::size_t i = printed; i < inputs_.size() && outcomes_[i].done; ++i) {
          ready.push_back(std::move(outcomes_[i]));
        }
        finished = finished_;
      }
      if (!ready.empty()) progress.before_report();
      for (const Kept& kept : ready) {
        print_kept(kept.report);
        tally.count(inputs_[printed++], kept.outcome);
      }
      shown_finished = finished;
      progress.count_finished(finished);
    }
    return tally.finish();
  }

  const std::vector<Input>& inputs_;
  const ConversionOptions& options_;
  std::vector<Kept> outcomes_;  // moved out once printed
  OutputClaims claims_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t finished_ = 0;  // counted inputs done
};

unsigned jobs_for(unsigned asked, std::size_t files) {
  unsigned jobs = asked != 0 ? asked : std::max(1U, std::thread::hardware_concurrency());
  jobs = std::min(jobs, kMostJobs);
  return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(files, 1)));
}

int convert_each(const std::vector<Input>& inputs, unsigned asked_jobs, const ConversionOptions& options) {
  print_paths_escaped(true);
  const unsigned jobs = jobs_for(asked_jobs, counted_inputs(inputs));
  if (jobs == 1) return convert_in_turn(inputs, options);
  return ParallelRun(inputs, options).run(jobs);
}

int convert_paths(const CommandLine& line) {
  // One file on its own reports as it always has: no name line, no summary.
  if (line.paths.size() == 1 && !is_folder(line.paths[0])) {
    return convert_file(line.paths[0], false, nullptr, line.options).status;
  }
  return convert_each(expand(line.paths), line.jobs, line.options);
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
