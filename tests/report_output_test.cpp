// Where the report's lines go: standard output, or the capture of one file's report.
#include <gtest/gtest.h>

#include "convert/report.h"
#include "convert/report_output.h"

namespace {

TEST(ReportCapture, KeepsTheLinesOfItsThreadUntilItEnds) {
  testing::internal::CaptureStdout();
  {
    ReportCapture capture;
    print_done();
    print_not_vgm();
    EXPECT_EQ(capture.text(), "done\nnot a vaild VGM file!\n");
  }
  print_done();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "done\n");
}

}  // namespace
