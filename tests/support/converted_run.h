#pragma once
// A conversion in memory of a log built in the test, its report and files,
// and the report lines of the SSG's logs: for the tests of the SSG as a
// source and of the retuning.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "in_memory_run.h"
#include "report_text.h"
#include "vgm_builder.h"

struct Converted {
  std::string report;
  std::vector<ByteArrayOutputs::File> files;
};

inline Converted convert(const Bytes& file, ConversionOptions options) {
  ConversionState state;
  InMemoryRun run = run_in_memory(state, file, options);
  EXPECT_EQ(run.status, 0);
  return {std::move(run.report), std::move(run.files)};
}

inline Converted convert(const VgmBuilder& vgm, ConversionOptions options) { return convert(vgm.build(), options); }

inline constexpr ConversionOptions kSsg{.ssg = true};

inline const std::string kVersion = "VGM 1.51 file found\nframe rate = 50 Hz\n";

inline std::string ssg_header(const std::string& clock_line, const std::string& mode = report_text::kSingle) {
  return kVersion + clock_line + "\n" + mode;
}
