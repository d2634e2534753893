/*
 * Runs the inputs in a plain loop or on worker threads, and returns the status the tally arrives
 * at. Workers draw positions from a shared counter and store each outcome, with its captured
 * report, in the slot of that position; the calling thread prints and counts the slots in order.
 * The claims use the same positions. A worker may wait in its claim for an earlier input, but
 * positions are handed out in rising order, so that input has already been taken by a worker.
 */
#include "driver/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "driver/command_line.h"
#include "driver/convert_input.h"
#include "driver/output_candidates.h"
#include "driver/output_claims.h"
#include "driver/progress.h"
#include "convert/report_output.h"
#include "driver/signals.h"

namespace {

// One file after the other, each report printed as it is made.
int convert_in_turn(const std::vector<RunInput>& inputs, const ConversionOptions& options) {
  Progress progress(counted_inputs(inputs));
  OutputClaims claims(output_candidates(inputs, options));
  Tally tally;
  // Progress numbers the counted inputs alone, while the claims need the position among all. With
  // an uncounted input between two counted ones, i runs 0, 1, 2 and counted is 0, then 1.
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
  ParallelRun(const std::vector<RunInput>& inputs, const ConversionOptions& options)
      : inputs_(inputs), options_(options), outcomes_(inputs.size()), claims_(output_candidates(inputs, options)) {}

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
    // Without a single thread the caller converts everything here first, since print_in_order()
    // would otherwise wait for slots that nobody fills.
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
    // fetch_add gives each position to one worker. The counter runs past the end, once for each
    // worker: 3 inputs and 2 workers leave it at 5.
    for (std::size_t i = next_.fetch_add(1); i < inputs_.size(); i = next_.fetch_add(1)) {
      Kept kept;
      try {
        ReportCapture capture;
        kept.outcome = run_input(inputs_[i], i, claims_, options_);
        kept.report = std::move(capture.text());
      } catch (const std::bad_alloc&) {
        // The outcome keeps its initial status of 1, so the input counts as failed. The slot must
        // still be marked done, or the printing would wait for it for ever.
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
        // Wakes for the next report in order, or just for a higher count when a later input
        // finished first. In that case ready stays empty and only the progress line changes.
        // Reports are moved out under the lock but printed after it, so that slow output does not
        // hold up the workers.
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

  const std::vector<RunInput>& inputs_;
  const ConversionOptions& options_;
  std::vector<Kept> outcomes_;  // moved out once printed
  OutputClaims claims_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t finished_ = 0;  // counted inputs done
};

unsigned jobs_for(unsigned asked, std::size_t files) {
  // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1. The
  // count of files is floored likewise, so a run without counted files still gets one job and
  // takes the plain loop.
  unsigned jobs = asked != 0 ? asked : std::max(1U, std::thread::hardware_concurrency());
  jobs = std::min(jobs, kMostJobs);
  return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(files, 1)));
}

}  // namespace

int convert_each(const std::vector<RunInput>& inputs, unsigned asked_jobs, const ConversionOptions& options) {
  const unsigned jobs = jobs_for(asked_jobs, counted_inputs(inputs));
  if (jobs == 1) return convert_in_turn(inputs, options);
  return ParallelRun(inputs, options).run(jobs);
}
