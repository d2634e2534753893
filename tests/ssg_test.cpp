// The SSG of the OPN chips as a source (--ssg): where its writes are found,
// its clocks and prescaler, the PSG files and the report of small logs.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include "converted_run.h"
#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "in_memory_run.h"
#include "report_text.h"
#include "vgm/ssg.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

// Builds small VGM logs with OPN chip writes and checks which of those writes reach the PSG files
// and what the report says about them. Where a test goes through convert, the log runs in memory
// and its PSG bytes are compared whole, while the folder test starts the built program on files in
// a temporary folder. Expected streams leave out the 17-byte preamble, which psg_file adds: they
// are pairs of register and value, with 0xFF closing a frame that another follows. The table holds
// cases that differ only in log, report and streams; the tests after it need other options or a
// log edited by hand.
struct SsgCase {
  const char* what;
  VgmBuilder vgm;
  // Holds the text from the report's first line on, since ssg_header already starts with kVersion;
  // the loop appends kDone before comparing.
  std::string report;  // between the header's first two lines and "done"
  // One stream per expected file, the first chip's before the second's. The number of files is
  // checked as well, so a single entry also states that no second file is made.
  std::vector<Bytes> streams;
};

// The clock field carries flags above the rate: bit 31 makes the YM2610 a YM2610B and bit 30 adds
// a second chip, and neither shows in the clock reported. Until a prescaler write changes it, the
// SSG of a YM2203 counts as an AY-3-8910 at half the chip clock, that of the other kinds at a
// quarter: 3993600 / 2 and 7987200 / 4 both give 1996800 Hz.
TEST(Ssg, EachOpnKindAndItsClock) {
  // For a prescaler write, its moment decides. Before the music it sets the clock the SSG starts
  // at; later, periods are scaled to the starting clock. A YM2203 at 2 MHz starts at 1 MHz, and
  // 0x2F takes its SSG to 4 MHz, so periods are divided by 4 to keep their pitch. After tone
  // 0x100, a write of 0x80 to register 0 alone means 0x180, because the log's high byte is still
  // 1; 0x180 / 4 = 0x60, and only the low byte is written, the PSG's high byte being 0 already.
  const SsgCase cases[] = {
      {"YM2203: 0x55, clock / 2; FM writes and a prescaler address after reset's left out",
       VgmBuilder().opn(0x44, 3993600).opn_write(0x55, 0, 0x1C).opn_write(0x55, 1, 1).opn_write(0x55, 0x28, 0xF0)
           .opn_write(0x55, 7, 0x38).wait_50th().opn_write(0x55, 8, 15).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 3993600 Hz): AY-3-8910 clock = 1996800 Hz") + kEstimate50Hz,
       {{0, 0x1C, 1, 1, 7, 0x38, 0xFF, 8, 15}}},
      {"YM2608: 0x56 port 0 only, clock / 4; port 1 (0x57) and the rhythm registers left out",
       VgmBuilder().opn(0x48, 7987200).opn_write(0x56, 2, 0x40).opn_write(0x57, 0, 0x55).opn_write(0x56, 0x10, 0x3F)
           .opn_write(0x56, 0x0F, 0x77).wait_50th().opn_write(0x56, 9, 12).wait_50th().end(),
       ssg_header("SSG of the YM2608 (chip clock 7987200 Hz): AY-3-8910 clock = 1996800 Hz") + kEstimate50Hz,
       {{2, 0x40, 0x0F, 0x77, 0xFF, 9, 12}}},
      {"YM2610B: 0x58, clock / 4, registers 0x0E and 0x0F reach no SSG; prescaler writes ignored",
       VgmBuilder().opn(0x4C, 8000000U | 1U << 31).opn_write(0x58, 4, 0x10).opn_write(0x58, 0x0E, 0x12)
           .opn_write(0x59, 4, 0x99).opn_write(0x58, 0x2F, 0).wait_50th().opn_write(0x58, 0x0D, 8).wait_50th().end(),
       ssg_header("SSG of the YM2610B (chip clock 8000000 Hz): AY-3-8910 clock = 2000000 Hz") + kEstimate50Hz,
       {{4, 0x10, 0xFF, 0x0D, 8}}},
      {"two YM2203: 0xA5 is the second chip's, two files",
       VgmBuilder().opn(0x44, 3000000U | 1U << 30).opn_write(0x55, 8, 1).opn_write(0xA5, 8, 2).wait_50th()
           .opn_write(0xA5, 9, 3).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 3000000 Hz): AY-3-8910 clock = 1500000 Hz", kDual) + kEstimate50Hz,
       {{8, 1}, {8, 2, 0xFF, 9, 3}}},
      {"Seibu's 3,579,545 Hz leaves half a hertz",
       VgmBuilder().opn(0x44, 3579545).opn_write(0x55, 8, 1).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 3579545 Hz): AY-3-8910 clock = 1789772.5 Hz") + kEstimate50Hz,
       {{8, 1}}},
      {"a prescaler set before the music (a wait of 0 lets no time pass): 2D then 2E doubles the clock, and nothing "
       "is retuned",
       VgmBuilder().opn(0x44, 1500000).opn_write(0x55, 0, 0x1C).opn_write(0x55, 0x2D, 0).wait(0).opn_write(0x55, 0x2E, 0)
           .opn_write(0x55, 1, 2).wait_50th().opn_write(0x55, 0, 0x1D).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 1500000 Hz): AY-3-8910 clock = 1500000 Hz") + kEstimate50Hz,
       {{0, 0x1C, 1, 2, 0xFF, 0, 0x1D}}},
      {"a prescaler change in the music: both bytes of the periods written before are written again, and those after "
       "retuned",
       VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 0, 0x00).opn_write(0x55, 1, 1).opn_write(0x55, 6, 0x10)
           .opn_write(0x55, 11, 0x10).opn_write(0x55, 13, 8).wait_50th()
           .opn_write(0x55, 0x2F, 0).opn_write(0x55, 0, 0x80).opn_write(0x55, 8, 0x10).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       // At 4 MHz: tone 0x100 -> 0x40, noise 16 -> 4, envelope 16 -> 4; then tone 0x180 -> 0x60.
       {{0, 0x00, 1, 1, 6, 0x10, 11, 0x10, 13, 8, 0xFF, 0, 0x40, 1, 0, 6, 4, 11, 4, 12, 0, 0, 0x60, 8, 0x10}}},
      {"the second chip's prescaler is its own",
       VgmBuilder().opn(0x44, 2000000U | 1U << 30).opn_write(0xA5, 0x2F, 0).opn_write(0x55, 0, 0x80)
           .opn_write(0xA5, 0, 0x80).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz", kDual) + kEstimate50Hz +
           "the second SSG starts at 4000000 Hz: its periods retuned to 1000000 Hz\n",
       {{0, 0x80}, {0, 0x20}}},
      {"prescaler writes between short waits (0x70-0x7F) set the clock the music starts at: only a wait that may "
       "close a frame starts it",
       VgmBuilder().opn(0x44, 1500000).opn_write(0x55, 0x2D, 0).short_wait(16).opn_write(0x55, 0x2E, 0).short_wait(1)
           .opn_write(0x55, 0, 0x1C).wait(882 - 17).opn_write(0x55, 0, 0x1D).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 1500000 Hz): AY-3-8910 clock = 1500000 Hz") + kEstimate50Hz,
       {{0, 0x1C, 0xFF, 0, 0x1D}}},
      {"an envelope period written through R12 alone is written again at a prescaler change",
       VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 12, 0x10).wait_50th().opn_write(0x55, 0x2F, 0).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       // At 4 MHz: envelope 0x1000 -> 0x400.
       {{12, 0x10, 0xFF, 11, 0, 12, 4}}},
      {"a last frame whose one write is a prescaler write adds no frame: the stream does not end with 0xFF",
       VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 8, 15).wait_50th().opn_write(0x55, 0x2F, 0).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       {{8, 15}}},
      {"a frame whose one write is a prescaler write comes as a frame without writes between others",
       VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 8, 15).wait_50th().opn_write(0x55, 0x2F, 0).wait_50th()
           .opn_write(0x55, 9, 3).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       {{8, 15, 0xFF, 0xFF, 9, 3}}},
      {"the second SSG's prescaler change in the music writes its own periods again, not the first's",
       VgmBuilder().opn(0x44, 2000000U | 1U << 30).opn_write(0x55, 0, 0x80).opn_write(0x55, 6, 8)
           .opn_write(0xA5, 2, 0x40).wait_50th().opn_write(0xA5, 0x2F, 0).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz", kDual) + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       {{0, 0x80, 6, 8}, {2, 0x40, 0xFF, 2, 0x10, 3, 0}}},
      {"the second SSG's last frame of a prescaler write alone adds no frame, while the first's writes go on",
       VgmBuilder().opn(0x44, 2000000U | 1U << 30).opn_write(0x55, 8, 15).opn_write(0xA5, 8, 7).wait_50th()
           .opn_write(0x55, 9, 3).opn_write(0xA5, 0x2F, 0).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz", kDual) + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       {{8, 15, 0xFF, 9, 3}, {8, 7}}},
      {"a loop frame of a prescaler write alone stays, for its loop mark",
       VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 8, 15).wait_50th().loop_here().opn_write(0x55, 0x2F, 0)
           .wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") + kEstimate50Hz +
           "SSG prescaler changed 1 time during the music: the periods after each change retuned to 1000000 Hz\n",
       {{8, 15, 0xFF, 0x0E, 0x00}}},
      {"two YM2608: 0xA6 is the second chip's port 0; its port 1 (0xA7) left out",
       VgmBuilder().opn(0x48, 8000000U | 1U << 30).opn_write(0x56, 8, 1).opn_write(0xA6, 8, 2).opn_write(0xA7, 8, 3)
           .wait_50th().opn_write(0xA6, 9, 4).wait_50th().end(),
       ssg_header("SSG of the YM2608 (chip clock 8000000 Hz): AY-3-8910 clock = 2000000 Hz", kDual) + kEstimate50Hz,
       {{8, 1}, {8, 2, 0xFF, 9, 4}}},
      {"more than one OPN kind: the YM2203 first, the others named",
       VgmBuilder().opn(0x44, 4000000).opn(0x4C, 8000000).opn(0x48, 8000000).opn_write(0x58, 8, 9)
           .opn_write(0x56, 8, 7).opn_write(0x55, 8, 5).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 4000000 Hz): AY-3-8910 clock = 2000000 Hz\n"
                  "left out, one OPN chip converted: YM2608, YM2610") + kEstimate50Hz,
       {{8, 5}}},
      {"an AY-3-8910 and an SSG: the SSG",
       VgmBuilder().opn(0x44, 4000000, true).write(8, 1).opn_write(0x55, 8, 2).wait_50th().end(),
       ssg_header("SSG of the YM2203 (chip clock 4000000 Hz): AY-3-8910 clock = 2000000 Hz") + kEstimate50Hz,
       {{8, 2}}},
      {"no OPN chip: the AY-3-8910, said so",
       VgmBuilder().write(8, 1).opn_write(0x55, 8, 2).wait_50th().end(),
       kVersion + "no SSG: no YM2203, YM2608 or YM2610 clock in the header; the AY-3-8910 is converted\n" +
           "AY-3-8910 clock = 1773400 Hz\n" + kSingle + kEstimate50Hz,
       {{8, 1}}},
  };
  for (const SsgCase& c : cases) {
    // Names the case in each failure below, as all cases share the same lines.
    SCOPED_TRACE(c.what);
    // convert itself expects exit status 0, so a failed conversion is reported even before the
    // report is compared.
    const Converted run = convert(c.vgm, kSsg);
    EXPECT_EQ(run.report, c.report + kDone);
    // Must stop the test rather than go on: the loop below indexes run.files by the expected count
    // and would read past its end if a file were missing.
    ASSERT_EQ(run.files.size(), c.streams.size());
    for (std::size_t i = 0; i < c.streams.size(); ++i) EXPECT_EQ(run.files[i].bytes, psg_file(c.streams[i]));
  }
}

// Keeping time, the PSG lasts as long as the log: a last frame that held a
// prescaler write alone stays, as a frame without writes.
TEST(Ssg, KeepingTimeAFrameOfAPrescalerWriteAloneStays) {
  // The log is the one from the table that gives {8, 15} under the default slicing; only the mode
  // differs here.
  const Converted run = convert(VgmBuilder().opn(0x44, 2000000).opn_write(0x55, 8, 15).wait_50th()
                                    .opn_write(0x55, 0x2F, 0).wait_50th().end(),
                                {.mode = SlicingMode::keep_time, .ssg = true});
  ASSERT_EQ(run.files.size(), 1U);
  // The closing 0xFF is the whole difference: it ends the first frame, and the second one follows
  // with nothing in it.
  EXPECT_EQ(run.files[0].bytes, psg_file({8, 15, 0xFF}));
}

// The header may end anywhere after the version 1.50 fields: an OPN clock
// field counts only when the data starts after it, and the commands that
// follow are not read as the next field.
TEST(Ssg, DataRightAfterTheYm2203ClockField) {
  VgmBuilder vgm;
  vgm.opn(0x44, 4000000);
  Bytes stream;
  // Fills two frames with writes to registers 8 to 15, so that real commands stand where later
  // header fields would be. The expected stream grows in step, with 0xFF put between the frames
  // and not after the last.
  for (int frame = 0; frame < 2; ++frame) {
    if (frame != 0) stream.push_back(0xFF);
    for (std::uint8_t reg = 8; reg < 16; ++reg) {
      vgm.opn_write(0x55, reg, 15);
      stream.insert(stream.end(), {reg, 15});
    }
    vgm.wait_50th();
  }
  Bytes file = vgm.end().build();
  // The YM2203 clock field takes the four bytes from 0x44, so 0x48 is the first byte after it.
  constexpr std::uint32_t kDataPos = 0x48;
  // Cuts the rest of the builder's header away, which moves the commands down to 0x48. The offsets
  // are written after this, since both depend on the new layout.
  file.erase(file.begin() + kDataPos, file.begin() + VgmBuilder::kHeaderSize);
  // Stores the value lowest byte first, as VGM header fields are. The file is captured by
  // reference, so the writes land in the shortened bytes.
  const auto put_u32 = [&file](std::size_t offset, std::size_t value) {
    for (std::size_t i = 0; i < 4; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // VGM offsets count from the field that holds them. The end-of-file field at 0x04 therefore gets
  // the size less 4, and the data field at 0x34 gets 0x48 - 0x34 = 0x14.
  put_u32(0x04, file.size() - 0x04);
  put_u32(0x34, kDataPos - 0x34);
  // With a zero here the test could pass for the wrong reason, as the command bytes might then
  // look like an absent chip.
  ASSERT_NE(file[kDataPos], 0);  // what a YM2608 clock field would read: a clock

  const Converted run = convert(file, kSsg);
  // Had the commands been taken for a YM2608 clock, the report would name that chip in a "left
  // out" line, as the table's case with several OPN kinds shows.
  EXPECT_EQ(run.report, ssg_header("SSG of the YM2203 (chip clock 4000000 Hz): AY-3-8910 clock = 2000000 Hz") +
                            kEstimate50Hz + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file(stream));
}

// The writes that do not fit the slicer's buffer are read again from the
// input: as SSG writes too, with the AY writes among them left out.
TEST(Ssg, AFrameLongerThanTheSlicersBuffer) {
  VgmBuilder vgm;
  vgm.opn(0x44, 4000000, true);
  Bytes stream;
  // Puts 15000 writes into one frame, of which a third may come out. The clock has no bit 30, so
  // the 0xA5 writes belong to no chip, and the AY write uses the same register and value as the
  // SSG's.
  for (int i = 0; i < 5000; ++i) {
    // Wraps at 256, so write 256 carries 0 again; the stream repeats the same byte and stays in
    // step with the log.
    const auto value = static_cast<std::uint8_t>(i);
    vgm.opn_write(0xA5, 8, value).write(9, value).opn_write(0x55, 9, value);
    stream.insert(stream.end(), {9, value});
  }
  const Converted run = convert(vgm.wait_50th().opn_write(0x55, 10, 1).wait_50th().end(), kSsg);
  // The second frame shows that slicing goes on at the right place after the long one.
  stream.insert(stream.end(), {0xFF, 10, 1});
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file(stream));
}

// The slicing that keeps the log's time takes the SSG's writes too, and its
// frames reach the retuning: the prescaler write never reaches the PSG.
TEST(Ssg, KeepingTheLogsTime) {
  // The AY write of 9 to register 8 has to vanish, since the SSG is the source. Tone period 0x100
  // is set at 1 MHz, and the second frame's 0x2F moves the SSG to 4 MHz.
  const VgmBuilder vgm = VgmBuilder().opn(0x44, 2000000).write(8, 9).opn_write(0x55, 0, 0x00).opn_write(0x55, 1, 1)
                             .wait_50th().opn_write(0x55, 0x2F, 0).opn_write(0x55, 8, 0x10).wait_50th().end();
  const Converted run = convert(vgm, {.mode = SlicingMode::keep_time, .ssg = true});
  EXPECT_EQ(run.report, ssg_header("SSG of the YM2203 (chip clock 2000000 Hz): AY-3-8910 clock = 1000000 Hz") +
                            kEstimate50Hz +
                            "SSG prescaler changed 1 time during the music: the periods after each change retuned "
                            "to 1000000 Hz\n" + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  // Retuned periods come ahead of the frame's own writes: 0x100 / 4 = 0x40 goes out as 0x40 and 0,
  // and only then register 8.
  EXPECT_EQ(run.files[0].bytes, psg_file({0, 0x00, 1, 1, 0xFF, 0, 0x40, 1, 0, 8, 0x10}));
}

// The same log gives {8, 2} with --ssg in the table. Here the AY write alone comes out, and the
// report does not mention the SSG.
TEST(Ssg, WithoutTheOptionAFileWithBothIsConvertedAsBefore) {
  const VgmBuilder vgm = VgmBuilder().opn(0x44, 4000000, true).write(8, 1).opn_write(0x55, 8, 2).wait_50th().end();
  const Converted run = convert(vgm, {});
  EXPECT_EQ(run.report, kSingle50Hz + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file({8, 1}));
}

// holds_ssg_only is true only when an OPN clock counts, an SSG register is written and no AY write
// occurs; each false case breaks one of these. Register 0x28 belongs to the FM part, and a header
// of version 1.50 predates the clock field at 0x44, so the value there is not taken as a clock.
TEST(Ssg, FilesThatHoldAnSsgButNoAyWrite) {
  struct Case {
    const char* what;
    VgmBuilder vgm;
    bool ssg_only;
  };
  const Case cases[] = {
      {"SSG writes alone", VgmBuilder().opn(0x44, 4000000).opn_write(0x55, 8, 2).wait_50th().end(), true},
      {"an AY write too", VgmBuilder().opn(0x44, 4000000, true).write(8, 1).opn_write(0x55, 8, 2).end(), false},
      {"FM writes only", VgmBuilder().opn(0x44, 4000000).opn_write(0x55, 0x28, 0xF0).end(), false},
      {"no OPN clock", VgmBuilder().set_u32(0x74, 0).opn_write(0x55, 8, 2).end(), false},
      {"a version before OPN chips", VgmBuilder().opn(0x44, 4000000).set_u32(0x08, 0x150).opn_write(0x55, 8, 2).end(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case, taken only as far as read_header: the question is answered
    // without converting anything.
    ConversionState state;
    const Bytes file = c.vgm.build();
    state.file_bytes.assign(file.begin(), file.end());
    ASSERT_TRUE(read_header(state));
    EXPECT_EQ(holds_ssg_only(state), c.ssg_only);
  }
}

// Runs over folders tell of the files --ssg would convert; one file on its own does not.
TEST(Ssg, FolderRunSummaryCountsFilesWithAnSsgAlone) {
  // The file with both kinds of writes and the plain AY file must stay out of the count, so of the
  // four files below only b and d are told of. Passing true to opn keeps the AY clock beside the
  // OPN one; without it the header's AY clock is 0, as the warning at the end of this test shows.
  const Bytes ay = VgmBuilder().write(8, 1).wait_50th().end().build();
  const Bytes ssg = VgmBuilder().opn(0x48, 8000000).opn_write(0x56, 8, 1).wait_50th().end().build();
  const Bytes both = VgmBuilder().opn(0x44, 4000000, true).write(8, 1).opn_write(0x55, 8, 1).wait_50th().end().build();
  const std::string counts = "== 4 files converted, 0 failed ==\n";
  // Run with one job and with two, because the summary has to come out the same however the files
  // are shared out.
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    write_file(dir / "music/a.vgm", ay);
    write_file(dir / "music/b.vgm", ssg);
    write_file(dir / "music/c.vgm", both);
    write_file(dir / "music/d.vgm", ssg);
    const RunResult run = run_in(dir, std::string(jobs) + " music");
    EXPECT_EQ(run.status, 0);
    const std::string line =
        "== 2 files hold no AY-3-8910 writes but the SSG of a YM2203, YM2608 or YM2610: --ssg converts them ==\n";
    // Guards the subtraction below: on shorter output the unsigned difference would wrap round and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(run.out.size(), counts.size() + line.size());
    EXPECT_EQ(run.out.substr(run.out.size() - counts.size() - line.size()), counts + line);
  }
  {
    // With --ssg they are converted so: nothing to tell.
    TempDir dir;
    write_file(dir / "music/b.vgm", ssg);
    write_file(dir / "music/d.vgm", ssg);
    const RunResult run = run_in(dir, "--ssg music");
    // Ending on the counts proves that no line about --ssg follows them. The output is streamed in
    // because EXPECT_TRUE would print only the failed condition.
    EXPECT_TRUE(run.out.ends_with("== 2 files converted, 0 failed ==\n")) << run.out;
  }
  TempDir dir;
  write_file(dir / "b.vgm", ssg);
  const RunResult run = run_in(dir, "b.vgm");
  // Compares the complete output, so a summary line after a single file would fail it. The hint at
  // --ssg comes from the report of the file itself.
  EXPECT_EQ(run.out, kVersion +
                         "warning: AY-3-8910 clock is 0 Hz!\n"
                         "YM2203, YM2608 or YM2610 clock in the header: --ssg converts its SSG\n"
                         "AY-3-8910 clock = 0 Hz\n" +
                         kSingle + kEstimate50Hz + kDone);
}

}  // namespace
