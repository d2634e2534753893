// A format that exists only here, plugged into the real pipeline through the
// output seam: a text dump of each chip's frames whose first line counts
// them, so that it must hold the whole stream until the walk's end, as a
// format with the length in its header does.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "convert/output_names.h"
#include "convert/pipeline.h"
#include "fixtures.h"
#include "in_memory_run.h"
#include "psg/frame_chain.h"
#include "psg/output_format.h"
#include "report_text.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

// One line per frame with writes: its index, "loop" on the loop frame, and
// its writes as register=value in hexadecimal.
class FrameText final : public FrameConsumer {
 public:
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    std::string& text = texts_[chip];
    ++frames_[chip];
    text += "\n" + std::to_string(record.frame) + (record.loop ? " loop:" : ":");
    take_more_writes(chip, record.writes);
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    for (std::size_t at = 0; at + 1 < writes.size(); at += 2) {
      std::array<char, 8> pair{};
      std::snprintf(pair.data(), pair.size(), " %02X=%02X", writes[at], writes[at + 1]);
      texts_[chip] += pair.data();
    }
  }
  // The header, which needs the count of the frames the slicer handed over,
  // then those frames.
  void put(std::size_t chip, OutputSink& sink) const {
    const std::string whole = std::to_string(frames_[chip]) + " frames" + texts_[chip] + "\n";
    sink.put({reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()});
  }

 private:
  std::array<std::string, 2> texts_;
  std::array<unsigned, 2> frames_{};
};

vgm::WalkStop write_frame_text(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures) {
  FrameText text;
  const vgm::WalkStop stop = slice_retuned_into(state, text, &figures.retuning);
  for (std::size_t chip = 0; chip < sinks.size(); ++chip) text.put(chip, *sinks[chip]);
  return stop;
}

// The one row the format needs.
const OutputFormat kFrameTextFormat{".frames.txt", write_frame_text};

std::string text_of(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

struct Converted {
  std::string report;
  std::vector<ByteArrayOutputs::File> files;
};

Converted convert(const Bytes& file, const ConversionOptions& options = {}) {
  ConversionState state;
  state.options = options;
  build_output_names(state, "song.vgm", kFrameTextFormat);
  state.file_bytes.assign(file.begin(), file.end());
  ByteArrayOutputs outputs;
  IntervalHistogram histogram;
  testing::internal::CaptureStdout();
  EXPECT_EQ(convert_loaded(state, kFrameTextFormat, outputs, histogram), 0);
  return {testing::internal::GetCapturedStdout(), outputs.take()};
}

TEST(OutputFormatSeam, ATextFormatConvertsThroughThePipelineUnderItsOwnNames) {
  const Converted run = convert(
      VgmBuilder().dual().write(7, 0x38).wait_50th().loop_here().write(0x88, 15).wait_50th().wait_50th().write(0, 1).end().build());
  EXPECT_EQ(run.report, kHeader + kDual + kEstimate50Hz + kDone);
  ASSERT_EQ(run.files.size(), 2U);
  EXPECT_EQ(run.files[0].name, "song.1.frames.txt");
  EXPECT_EQ(text_of(run.files[0].bytes), "1 frames\n0: 07=38\n");
  EXPECT_EQ(run.files[1].name, "song.2.frames.txt");
  EXPECT_EQ(text_of(run.files[1].bytes), "2 frames\n0:\n1 loop: 08=0F\n");
}

TEST(OutputFormatSeam, TheOptionsReachTheFormatsWalk) {
  const Bytes vgm = VgmBuilder().write(2, 0x10).wait_50th().wait_50th().write(3, 0x01).wait_50th().end().build();
  ConversionOptions keeping_time;
  keeping_time.mode = SlicingMode::keep_time;
  keeping_time.target_clock = 887000;  // half the header's clock: the tone period halves
  const Converted run = convert(vgm, keeping_time);
  EXPECT_EQ(run.report, kSingle50Hz + "periods retuned from 1773400 Hz to 887000 Hz\n" + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].name, "song.frames.txt");
  EXPECT_EQ(text_of(run.files[0].bytes), "2 frames\n0: 02=08\n2: 03=00 02=88\n");
  ConversionState psg_state;  // the same frames as the PSG format's of the same options
  EXPECT_EQ(run_in_memory(psg_state, vgm, keeping_time).files.at(0).bytes, psg_file({2, 0x08, 0xFF, 0xFF, 3, 0, 2, 0x88}));
}

}  // namespace
