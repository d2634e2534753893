#pragma once
// A conversion in memory, as the command converts one file named song.vgm:
// its report and its PSG files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/conversion_state.h"
#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "output/outputs.h"

struct InMemoryRun {
  int status = 0;
  std::string report;
  std::vector<ByteArrayOutputs::File> files;
};

// state ends as the conversion left it, for a look at what it found.
inline InMemoryRun run_in_memory(ConversionState& state, const Bytes& file, const ConversionOptions& options) {
  state.options = options;
  build_output_names(state, "song.vgm");
  state.file_bytes.assign(file.begin(), file.end());
  ByteArrayOutputs outputs;
  testing::internal::CaptureStdout();
  const int status = convert_loaded(state, outputs);
  return {status, testing::internal::GetCapturedStdout(), outputs.take()};
}
