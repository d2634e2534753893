// The one conversion every entry point runs, in memory: which outputs it
// opens, what each holds, and the report lines in their order.
#include <gtest/gtest.h>

#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

struct Converted {
  int status;
  std::string report;
  std::vector<ByteArrayOutputs::File> files;
};

// Runs the pipeline on bytes already in memory, with the names built first because the outputs are
// opened under them. Standard output is captured around the conversion alone.
Converted convert(const Bytes& file) {
  ConversionState state;
  build_output_names(state, "song.vgm");
  state.file_bytes.assign(file.begin(), file.end());
  ByteArrayOutputs outputs;
  testing::internal::CaptureStdout();
  // Kept in a variable so that the conversion has finished before the captured text and the files
  // are taken.
  const int status = convert_loaded(state, outputs);
  return {status, testing::internal::GetCapturedStdout(), outputs.take()};
}

TEST(ConvertLoaded, OneChipOneFileWhereWritesToTheSecondChipReachNoFile) {
  // Register 0x88 is register 8 with the high bit set, which addresses the second chip. Without
  // dual() the value 15 must vanish, while the first chip's 14 lands in frame 1. The last wait
  // adds no 0xFF, since no write follows it.
  const Converted run = convert(VgmBuilder().write(7, 0x38).write(0x88, 15).wait_50th().write(8, 14).wait_50th().end().build());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, kSingle50Hz + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].name, "song.psg");
  EXPECT_EQ(run.files[0].bytes, psg_file({7, 0x38, 0xFF, 8, 14}));
}

TEST(ConvertLoaded, TwoChipsTwoFilesInChipOrder) {
  // The first chip writes only in frame 0, so its file has no further 0xFF; the second chip's 0x88
  // after one wait gives 0xFF, 8, 15.
  const Converted run =
      convert(VgmBuilder().dual().write(7, 0x38).write(0x87, 0x3E).wait_60th().write(0x88, 15).wait_60th().end().build());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.report, kHeader + kDual + kEstimate60Hz + kDone);
  ASSERT_EQ(run.files.size(), 2U);
  EXPECT_EQ(run.files[0].name, "song.1.psg");
  EXPECT_EQ(run.files[0].bytes, psg_file({7, 0x38}));
  EXPECT_EQ(run.files[1].name, "song.2.psg");
  EXPECT_EQ(run.files[1].bytes, psg_file({7, 0x3E, 0xFF, 8, 15}));
}

TEST(ConvertLoaded, NotVgmOpensNoOutput) {
  // The fourth byte must be a space for the magic to match.
  const Converted run = convert({'V', 'g', 'm', 'X'});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.report, kNotVgm);
  EXPECT_TRUE(run.files.empty());
}

// An output that cannot be completed ends the run after the walk's own lines, without "done".
class FailingOutputs final : public Outputs {
 public:
  // Every name gets the same discarding sink, so nothing fails before close_all.
  OutputSink& open(const std::string& /*name*/) override { return sink_; }
  std::optional<OutputFailure> close_all() override { return OutputFailure{"song.psg", ENOSPC}; }

 private:
  DiscardSink sink_;
};

TEST(ConvertLoaded, AnOutputThatFailsEndsTheRunWithItsLine) {
  ConversionState state;
  build_output_names(state, "song.vgm");
  // The stream ends on a bare 0x67 instead of an end command. Its report line is expected twice,
  // before and after the rate estimate, and the output's failure comes last.
  const Bytes file = VgmBuilder().write(1, 1).wait_50th().bytes({0x67}).build();
  state.file_bytes.assign(file.begin(), file.end());
  FailingOutputs outputs;
  testing::internal::CaptureStdout();
  EXPECT_EQ(convert_loaded(state, outputs), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kHeader + kSingle + unknown_opcode("67", "84") + kEstimate50Hz +
                                                        unknown_opcode("67", "84") +
                                                        "cannot write song.psg: No space left on device\n");
}

}  // namespace
