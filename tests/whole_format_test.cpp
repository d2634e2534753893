// The commands the default stops at, in the modes that read every command
// of the format: converted past, in --keep-time and --ssg, while the default
// still reports them and stops.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "in_memory_run.h"
#include "report_text.h"
#include "slicer/timing_figures.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

struct Converted {
  std::string report;
  std::vector<Bytes> files;
  TimingFigures figures;  // as --timing measures them
};

// At 50 Hz, whatever the estimate.
Converted convert(const Bytes& file, ConversionOptions options) {
  ConversionState state;
  options.frame_rate = 50.0;
  InMemoryRun run = run_in_memory(state, file, options);
  EXPECT_EQ(run.status, 0);
  Converted converted{std::move(run.report), {}, measure_timing(state)};
  for (ByteArrayOutputs::File& output : run.files) converted.files.push_back(std::move(output.bytes));
  return converted;
}

// Four writes, a frame, 440 and 442 samples apart: the command between the
// second and the third lies 1 sample before an edge of the kept time's grid
// (the first tick at 882 puts the edges at 441 + 882 n), so that a wait of
// a few samples there moves the third write into the next frame.
Bytes song(bool ssg, const Bytes& command) {
  VgmBuilder vgm;
  const auto put = [&](std::uint8_t value) -> VgmBuilder& {
    return ssg ? vgm.opn_write(0x55, 8, value) : vgm.write(8, value);
  };
  if (ssg) vgm.opn(0x44, 4000000);
  put(1).wait_50th();
  put(2).wait(440);
  for (const std::uint8_t byte : command) vgm.bytes({byte});  // at 0x8A
  put(3).wait(442);
  put(4).wait_50th().end();
  return vgm.build();
}

constexpr ConversionOptions kKeepTime{.mode = SlicingMode::keep_time};
constexpr ConversionOptions kSsg{.ssg = true};

TEST(WholeFormat, TheModesConvertPastTheCommandsTheDefaultStopsAt) {
  struct Case {
    const char* what;
    Bytes command;
    Bytes same_as;  // the commands it amounts to: none, or a wait
    const char* opcode;
  };
  const Case cases[] = {
      {"a data block of YM2610 samples", {0x67, 0x66, 0x82, 4, 0, 0, 0, 0xA0, 8, 0x0F, 0x66}, {}, "67"},
      {"a PCM RAM write", {0x68, 0x66, 0x00, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, {}, "68"},
      {"0x8F: a sample from the data bank, then 15 samples", {0x8F}, {0x7E}, "8F"},
      {"a stream start", {0x93, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x66}, {}, "93"},
      {"0xE0: a seek in the data bank", {0xE0, 0x00, 0x10, 0, 0}, {}, "E0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // --keep-time: as the log with the command's wait alone, or without it.
    const Converted kept = convert(song(false, c.command), kKeepTime);
    const Converted kept_alike = convert(song(false, c.same_as), kKeepTime);
    EXPECT_EQ(kept.report, kept_alike.report);
    EXPECT_EQ(kept.files, kept_alike.files);
    EXPECT_EQ(kept.figures.log_samples, kept_alike.figures.log_samples);
    EXPECT_EQ(kept.figures.chips[0].kept, 4U);
    if (!c.same_as.empty()) {
      // Its samples count: they move the third write past the edge.
      EXPECT_NE(kept.files, convert(song(false, {}), kKeepTime).files);
    }

    // --ssg: the same.
    const Converted ssg = convert(song(true, c.command), kSsg);
    const Converted ssg_alike = convert(song(true, c.same_as), kSsg);
    EXPECT_EQ(ssg.report, ssg_alike.report);
    EXPECT_EQ(ssg.files, ssg_alike.files);
    EXPECT_EQ(ssg.figures.log_samples, ssg_alike.figures.log_samples);
    EXPECT_EQ(ssg.figures.chips[0].writes, 4U);
    EXPECT_EQ(ssg.report.find("unknown opcode"), std::string::npos) << ssg.report;

    // The default as it has always been: reported by both walks, and the
    // frames before it written.
    const Converted specified = convert(song(false, c.command), {});
    const std::string stop = unknown_opcode(c.opcode, "8A");
    EXPECT_EQ(specified.report, kHeader + kSingle + stop +
                                    "estimated frame rate = 440.5 samples [100.114 Hz]\n"  // of 882 and 440
                                    "frame rate used = 882.0 samples [50.000 Hz], as --rate asks\n" +
                                    stop + kDone);
    EXPECT_EQ(specified.files, std::vector<Bytes>{psg_file({8, 1})});
  }
}

// The writes of a frame that outgrow the slicer's buffer are read again
// from the input, past the same commands.
TEST(WholeFormat, AFrameLongerThanTheSlicersBuffer) {
  VgmBuilder vgm;
  Bytes stream;
  for (int i = 0; i < 3000; ++i) {
    if (i == 2500) vgm.bytes({0x67, 0x66, 0x00, 3, 0, 0, 0, 0xA0, 8, 0}).bytes({0xE0, 0, 0, 0, 0});
    const auto value = static_cast<std::uint8_t>(i);
    vgm.write(8, value);
    stream.insert(stream.end(), {8, value});
  }
  vgm.wait_50th().write(9, 9).wait_50th().end();
  stream.insert(stream.end(), {0xFF, 9, 9});
  EXPECT_EQ(convert(vgm.build(), kKeepTime).files, std::vector<Bytes>{psg_file(stream)});
}

// A prescaler change restates the periods written before it, read again
// from the start of the music: past a data block ahead of it.
TEST(WholeFormat, AnSsgsPeriodsRestatedPastADataBlock) {
  const VgmBuilder vgm = VgmBuilder().opn(0x48, 8000000).bytes({0x67, 0x66, 0x81, 2, 0, 0, 0, 0x56, 0})
                             .opn_write(0x56, 0, 0x00).opn_write(0x56, 1, 1).wait_50th()
                             .opn_write(0x56, 0x2F, 0).opn_write(0x56, 8, 0x10).wait_50th().end();
  // At 2 MHz, then 8: tone 0x100 written again as 0x40.
  EXPECT_EQ(convert(vgm.build(), kSsg).files,
            std::vector<Bytes>{psg_file({0, 0x00, 1, 1, 0xFF, 0, 0x40, 1, 0, 8, 0x10})});
}

// A Neo Geo log: its ADPCM samples in data blocks ahead of the music, more
// of them and the ADPCM writes in the music, and a loop. --ssg converts the
// SSG's writes; the default stops at the first block, as it always has.
TEST(WholeFormat, AYm2610LogWithItsSamplesAheadOfTheMusic) {
  VgmBuilder vgm;
  vgm.opn(0x4C, 8000000);
  // ADPCM-A and ADPCM-B ROM: the ROM's size, the data's start, then the data.
  vgm.bytes({0x67, 0x66, 0x82, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x66, 0x67, 0xA0, 0x58});
  vgm.bytes({0x67, 0x66, 0x83, 9, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x61});
  vgm.opn_write(0x58, 7, 0x38).opn_write(0x59, 0x00, 0x01).opn_write(0x58, 0x28, 0xF1).wait_60th();
  vgm.loop_here().opn_write(0x58, 8, 15).opn_write(0x59, 0x10, 0x80).wait_60th();
  vgm.bytes({0x67, 0x66, 0x82, 2, 0, 0, 0, 0x55, 0x58});
  vgm.opn_write(0x58, 0, 0x40).bytes({0x81}).opn_write(0x58, 1, 0x01).wait_60th().end();
  TempDir dir;
  write_file(dir / "neo.vgm", vgm.build());

  const RunResult ssg = run_in(dir, "--ssg neo.vgm");
  EXPECT_EQ(ssg.status, 0);
  EXPECT_EQ(ssg.out, "VGM 1.51 file found\nframe rate = 50 Hz\n"
                     "SSG of the YM2610 (chip clock 8000000 Hz): AY-3-8910 clock = 2000000 Hz\n" +
                         kSingle + "estimated frame rate = 735.3 samples [59.973 Hz]\n" + kDone);  // 735, 735, 1 + 735
  EXPECT_EQ(read_file(dir / "neo.psg"), psg_file({7, 0x38, 0xFF, 0x0E, 0x00, 8, 15, 0xFF, 0, 0x40, 1, 0x01}));

  const RunResult specified = run_in(dir, "neo.vgm");
  EXPECT_EQ(specified.status, 0);
  EXPECT_EQ(specified.out, "VGM 1.51 file found\nframe rate = 50 Hz\nwarning: AY-3-8910 clock is 0 Hz!\n"
                           "YM2203, YM2608 or YM2610 clock in the header: --ssg converts its SSG\n"
                           "AY-3-8910 clock = 0 Hz\n" +
                               kSingle + unknown_opcode("67", "80") + kNoEstimate + unknown_opcode("67", "80") +
                               kDone);
  EXPECT_EQ(read_file(dir / "neo.psg"), psg_file({}));
}

}  // namespace
