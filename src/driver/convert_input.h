#pragma once
// One input of a run: loaded, its outputs named (and, among several inputs,
// claimed), converted, its report printed; and the tally of what became of
// every input, which gives the run its summary and its status. May include
// the pipeline, the claims, the naming of outputs, the report and io/.

#include <cstddef>
#include <string>

#include "core/options.h"
#include "driver/output_claims.h"
#include "driver/run_inputs.h"

// What became of one input of a run.
struct Outcome {
  int status = 1;         // 0 when converted
  bool ssg_only = false;  // it holds no AY-3-8910 write but an SSG, which --ssg would convert
};

// Converts the file at path; listed: found in a folder, and named by its own
// name. In a run over several files its outputs are claimed first (turn);
// alone, turn is nullptr.
Outcome convert_file(const std::string& path, bool listed, Turn* turn, const ConversionOptions& options);

// One input of a run over several, its report after its name line. A file
// too large for memory fails alone.
Outcome run_input(const RunInput& input, std::size_t index, OutputClaims& claims, const ConversionOptions& options);

// The files converted and failed so far, in a run over several.
struct Tally {
  unsigned converted = 0;
  unsigned failed = 0;
  unsigned ssg_only = 0;

  void count(const RunInput& input, const Outcome& outcome);
  // Prints the summary; the run's status: 0 when no file failed.
  int finish() const;
};
