// The YM format through the real pipeline: the file, field by field, the
// frames it holds against the PSG's, the names, and what it refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "convert/pipeline.h"
#include "driver/command_line.h"
#include "fixtures.h"
#include "in_memory_run.h"
#include "output/files.h"
#include "player/psg_song.h"
#include "report_text.h"
#include "vgm_builder.h"
#include "ym/ym_format.h"

namespace {

using namespace report_text;
using Registers = std::array<std::uint8_t, 16>;

// 12 bytes of magic, then 4 + 4 + 2 + 4 + 2 + 4 + 2 for the numbers that read_ym takes from offset
// 12 on.
constexpr std::size_t kFixedHead = 34;  // "YM6!" to the size of extra data

// Most significant byte first, unlike the little-endian fields of a VGM file. at() throws past the
// end, so a file cut short fails the test instead of reading stray memory.
std::uint32_t u32be(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes.at(at)) << 24U | static_cast<std::uint32_t>(bytes.at(at + 1)) << 16U |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 8U | bytes.at(at + 3);
}
std::uint16_t u16be(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes.at(at) << 8U | bytes.at(at + 1));
}

// A YM6 file as a reader takes it apart.
struct YmFile {
  std::string magic;
  std::uint32_t frames = 0, attributes = 0, clock = 0, loop = 0;
  std::uint16_t digidrums = 0, rate = 0, extra = 0;
  std::array<std::string, 3> names;  // title, author, comment
  std::size_t data_at = 0;
  std::vector<Registers> registers;  // by frame
  // Everything after the registers, not just four bytes, so that surplus data before or after the
  // end mark fails the comparison.
  std::string end;
};

// Reads the names straight after the fixed head and the registers straight after the names: it
// skips neither digidrum samples nor extra data, so it fits only files where both counts are 0, as
// HeaderFieldByField expects them.
YmFile read_ym(const Bytes& bytes) {
  YmFile ym;
  ym.magic.assign(bytes.begin(), bytes.begin() + 12);
  ym.frames = u32be(bytes, 12);
  ym.attributes = u32be(bytes, 16);
  ym.digidrums = u16be(bytes, 20);
  ym.clock = u32be(bytes, 22);
  ym.rate = u16be(bytes, 26);
  ym.loop = u32be(bytes, 28);
  ym.extra = u16be(bytes, 32);
  std::size_t at = kFixedHead;
  for (std::string& name : ym.names) {
    while (bytes.at(at) != 0) name += static_cast<char>(bytes.at(at++));
    // Steps over the zero byte that ends the name; an empty name is that byte alone.
    ++at;
  }
  ym.data_at = at;
  ym.registers.resize(ym.frames);
  // The registers are the outer loop because the data are interleaved: register r of frame f lies
  // at data_at + r * frames + f. With 3 frames, R13 of frame 1 is byte 13 * 3 + 1 = 40 of the
  // data.
  for (std::size_t reg = 0; reg < 16; ++reg) {
    for (std::size_t frame = 0; frame < ym.frames; ++frame) ym.registers[frame][reg] = bytes.at(at++);
  }
  ym.end.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return ym;
}

ConversionOptions ym_options(ConversionOptions options = {}) {
  options.output_format = "ym";
  return options;
}

// Each call converts with a state of its own, so nothing carries over between two runs in one
// test.
InMemoryRun run_ym(const Bytes& vgm, const ConversionOptions& options = {}) {
  ConversionState state;
  return run_in_memory(state, vgm, ym_options(options));
}

const std::string kFileNames = "ym: no GD3 tag: the file's name as the title, written in Latin-1\n";

// The comment takes spaces up to 253 characters, the author the rest.
std::string padding(std::size_t spaces, unsigned chip = 1) {
  return "ym: the comment and the author of chip " + std::to_string(chip) + " padded with " + std::to_string(spaces) +
         " spaces: some YM readers refuse a file under 434 bytes\n";
}

// For a text that is empty or all spaces, find_last_not_of gives npos, and npos + 1 wraps to 0:
// the result is then empty, which is what an author made only of padding has to compare as.
std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// Three frames, the loop at the second.
const Bytes kThreeFrames =
    VgmBuilder().write(0, 0x11).write(7, 0x38).wait_50th().loop_here().write(0, 0x22).write(13, 0x0E).wait_50th().write(1, 0x03).wait_50th().end().build();

TEST(YmFormat, HeaderFieldByField) {
  const InMemoryRun run = run_ym(kThreeFrames);
  const std::size_t comment = std::string("converted from VGM by tickdump").size();
  // What the file lacks to reach 434 bytes: the head, three zero bytes ending the names, "song",
  // "End!", the 30 characters of the comment and 16 registers for 3 frames make 123, which leaves
  // 311 spaces.
  const std::size_t spaces = 434 - (kFixedHead + 3 + 4 + 4 + comment + 16 * 3);  // title "song"
  EXPECT_EQ(run.report, kSingle50Hz + kFileNames + padding(spaces) + kDone);
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].name, "song.ym");
  EXPECT_EQ(run.files[0].bytes.size(), 434U);
  const YmFile ym = read_ym(run.files[0].bytes);
  EXPECT_EQ(ym.magic, "YM6!LeOnArD!");
  EXPECT_EQ(ym.frames, 3U);
  EXPECT_EQ(ym.attributes, 1U);  // interleaved
  EXPECT_EQ(ym.digidrums, 0U);
  EXPECT_EQ(ym.clock, 1773400U);
  EXPECT_EQ(ym.rate, 50U);
  EXPECT_EQ(ym.loop, 1U);
  EXPECT_EQ(ym.extra, 0U);
  EXPECT_EQ(ym.names[0], "song");
  // The comment is filled first, with 253 - 30 = 223 of the 311 spaces; the author, empty without
  // a tag, takes the other 88.
  EXPECT_EQ(ym.names[1], std::string(spaces - (253 - comment), ' '));
  EXPECT_EQ(ym.names[2], "converted from VGM by tickdump" + std::string(253 - comment, ' '));
  EXPECT_EQ(ym.end, "End!");
}

// Every frame's R0, then every frame's R1, ...: the values at each frame's
// end, kept until written again, 0 before the first write; R13 0xFF where
// the frame does not write it.
TEST(YmFormat, InterleavesThreeFrames) {
  const InMemoryRun run = run_ym(kThreeFrames);
  const Bytes& bytes = run.files.at(0).bytes;
  const std::size_t data = read_ym(bytes).data_at;
  Bytes expected;
  // One row per register, one value per frame; an empty row stands for a register never written,
  // three zeros. R0 keeps 0x22 in the third frame, while R13 goes back to 0xFF there.
  for (const Bytes& row : std::vector<Bytes>{{0x11, 0x22, 0x22}, {0, 0, 3}, {}, {}, {}, {}, {}, {0x38, 0x38, 0x38}, {}, {}, {},
                                             {}, {}, {0xFF, 0x0E, 0xFF}, {}, {}}) {
    expected = concat(expected, row.empty() ? Bytes(3, 0) : row);  // R0 to R15
  }
  // The last 4 bytes, "End!", are left out of the comparison.
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(data), bytes.end() - 4), expected);
}

TEST(YmFormat, MasksEachRegisterToTheBitsTheChipUses) {
  VgmBuilder vgm;
  for (std::uint8_t reg = 0; reg < 16; ++reg) vgm.write(reg, 0xFF);
  const YmFile ym = read_ym(run_ym(vgm.wait_50th().end().build()).files.at(0).bytes);
  ASSERT_EQ(ym.frames, 1U);
  // R13 written as 0xFF is stored as 0x0F, so a real write can't be taken for the 0xFF that marks
  // a frame without one. R14 and R15 come out as 0 whatever was written.
  EXPECT_EQ(ym.registers[0], (Registers{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF,
                                        0x0F, 0, 0}));
}

// A frame that writes R13 twice keeps the last value, and the report counts
// the restarts lost; a song without a loop has loop frame 0.
TEST(YmFormat, CountsTheFramesThatRestartTheEnvelopeTwice) {
  const Bytes vgm = VgmBuilder()
                        .write(13, 0x08).write(13, 0x0A).wait_50th()
                        .wait_50th()
                        .write(13, 0x0C).wait_50th()
                        .write(13, 0x0E).write(13, 0x0E).write(13, 0x00).wait_50th()
                        .end().build();
  // The first and the last frame write R13 more than once. The last does so three times but counts
  // as one frame, hence "2 frames" in the report.
  const InMemoryRun run = run_ym(vgm);
  EXPECT_EQ(run.report, kSingle50Hz + kFileNames +
                            "ym: R13 written twice or more in 2 frames of chip 1: a YM frame keeps the last write, one "
                            "envelope restart\n" +
                            padding(434 - (kFixedHead + 3 + 4 + 4 + 30 + 16 * 4)) + kDone);
  const YmFile ym = read_ym(run.files.at(0).bytes);
  ASSERT_EQ(ym.frames, 4U);
  EXPECT_EQ(ym.loop, 0U);
  const std::array<std::uint8_t, 4> shapes{ym.registers[0][13], ym.registers[1][13], ym.registers[2][13], ym.registers[3][13]};
  // The second frame holds 0xFF, not the 0x0A before it: R13 is not carried over as the other
  // registers are, since a repeated value would restart the envelope.
  EXPECT_EQ(shapes, (std::array<std::uint8_t, 4>{0x0A, 0xFF, 0x0C, 0x00}));
}

// Each chip's own file, its own frames, and the first chip's loop frame.
TEST(YmFormat, TwoChipsWriteTwoFiles) {
  // Bit 7 of the register number addresses the second chip: 0x88 is its R8 and 0x89 its R9.
  const Bytes vgm = VgmBuilder().dual().write(8, 1).write(0x88, 2).wait_50th().loop_here().write(0x89, 3).wait_50th().end().build();
  const InMemoryRun run = run_ym(vgm);
  ASSERT_EQ(run.files.size(), 2U);
  EXPECT_EQ(run.files[0].name, "song.1.ym");
  EXPECT_EQ(run.files[1].name, "song.2.ym");
  const YmFile first = read_ym(run.files[0].bytes);
  const YmFile second = read_ym(run.files[1].bytes);
  EXPECT_EQ(first.names[0], "song");
  EXPECT_EQ(first.registers.at(0)[8], 1U);
  EXPECT_EQ(second.frames, 2U);
  EXPECT_EQ(second.loop, 1U);
  EXPECT_EQ(second.registers.at(0)[8], 2U);
  EXPECT_EQ(second.registers.at(1)[9], 3U);
  // The first chip's last frame with writes is its first, as in its PSG file.
  EXPECT_EQ(first.frames, 1U);
  // Both lines are searched for as one string, so they must follow each other in chip order. One
  // frame leaves 434 - 91 = 343 spaces, two frames 434 - 107 = 327.
  EXPECT_NE(run.report.find(padding(434 - (kFixedHead + 3 + 4 + 4 + 30 + 16), 1) + padding(434 - (kFixedHead + 3 + 4 + 4 + 30 + 16 * 2), 2)),
            std::string::npos)
      << run.report;
}

Bytes utf16(const std::u16string& text) {
  Bytes bytes;
  // GD3 text is little-endian: the low byte of each unit goes first, and a zero unit ends the
  // string.
  for (const char16_t unit : text) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8U)});
  return bytes.insert(bytes.end(), {0, 0}), bytes;
}

// A log with a GD3 tag of these eleven strings after its data.
Bytes tagged(const std::array<std::u16string, 11>& strings, std::uint32_t cut_length = 0) {
  Bytes file = kThreeFrames;
  Bytes text;
  for (const std::u16string& string : strings) text = concat(text, utf16(string));
  // cut_length raises only the declared length, not the text, so the tag claims bytes the file
  // does not have. "Title" and ten empty strings take 32 bytes; with 200 added the tag declares
  // 232.
  const auto length = static_cast<std::uint32_t>(text.size()) + cut_length;
  const auto tag_at = static_cast<std::uint32_t>(file.size());
  // Only the two low bytes of the length are filled in, so the strings must stay under 64 KiB in
  // total.
  file = concat(file, {'G', 'd', '3', ' ', 0, 1, 0, 0, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8U), 0, 0});
  file = concat(file, text);
  // The header's GD3 offset counts from its own field at 0x14, not from the start of the file.
  for (std::size_t i = 0; i < 4; ++i) file[0x14 + i] = static_cast<std::uint8_t>((tag_at - 0x14) >> (8 * i));
  return file;
}

TEST(YmFormat, NamesFromTheGd3Tag) {
  struct Case {
    const char* what;
    Bytes file;
    std::array<std::string, 3> names;
    std::string line;
  };
  // The title comes from string 0, the author from string 6, the comment from the game (2) with
  // the system (4) in brackets, or the system alone when there is no game. One character outside
  // Latin-1 turns all three names to ASCII: in the second case the author loses its accent too.
  // The 3 characters counted there are those of the title; the Japanese title in string 1 is not
  // used.
  const Case cases[] = {
      {"Latin-1 holds every character",
       tagged({u"Zo\u00eb's Song", u"", u"Game", u"", u"MSX", u"", u"Zo\u00eb", u"", u"1986", u"", u""}),
       {"Zo\xeb's Song", "Zo\xeb", "Game (MSX)"}, "ym: names from the GD3 tag, written in Latin-1\n"},
      {"a Polish accent and Japanese: ASCII, accents stripped, the rest '?'",
       tagged({u"\u015apiew Zo\u00eb \u65e5\u672c", u"\u65e5", u"", u"", u"PC-98", u"", u"\u00c5sa", u"", u"", u"", u""}),
       {"Spiew Zoe ??", "Asa", "PC-98"}, "ym: names from the GD3 tag, written in ASCII: 3 characters have no Latin-1 form\n"},
      {"a tag whose strings run past the file",
       tagged({u"Title", u"", u"", u"", u"", u"", u"", u"", u"", u"", u""}, 200),
       {"song", "", "converted from VGM by tickdump"}, "ym: GD3 tag damaged, ignored: the file's name as the title, written in Latin-1\n"},
  };
  for (const Case& c : cases) {
    const InMemoryRun run = run_ym(c.file);
    EXPECT_NE(run.report.find(c.line), std::string::npos) << c.what << "\n" << run.report;
    const YmFile ym = read_ym(run.files.at(0).bytes);
    // The title is compared untrimmed, because the padding goes only to the author and the
    // comment.
    EXPECT_EQ(ym.names[0], c.names[0]) << c.what;
    EXPECT_EQ(trimmed(ym.names[1]), c.names[1]) << c.what;
    EXPECT_EQ(trimmed(ym.names[2]), c.names[2]) << c.what;
  }
}

TEST(YmFormat, AFrameRateThatIsNotWholeIsWrittenRounded) {
  ConversionOptions options;
  options.frame_rate = 48.828;
  const InMemoryRun run = run_ym(kThreeFrames, options);
  // 49 / 48.828 is 1.0035, the 0.35% in the line.
  EXPECT_NE(run.report.find("ym: frame rate 48.828 Hz written as 49 Hz: the music plays 0.35% faster; --keep-time "
                            "--rate=49 keeps its time\n"),
            std::string::npos)
      << run.report;
  EXPECT_EQ(read_ym(run.files.at(0).bytes).rate, 49U);
}

// The clock is the one the frames are for: the target of --clock.
TEST(YmFormat, TheClockIsTheTargetOfTheRetuning) {
  ConversionOptions options;
  options.target_clock = 2000000;
  EXPECT_EQ(read_ym(run_ym(kThreeFrames, options).files.at(0).bytes).clock, 2000000U);
}

// Each frame of the YM file holds what the PSG's frame leaves in the chip,
// in every mode: the PSG read by the player, its writes masked.
TEST(YmFormat, HoldsThePsgsRegistersFrameByFrame) {
  VgmBuilder vgm;
  // 0x4E has bits above the four R13 keeps, so this frame matches only if the value is masked to
  // 0x0E.
  vgm.write(7, 0x38).write(13, 0x4E).wait(300).write(0, 0xFF).write(1, 0xFF).wait_50th().loop_here();
  // Goes round R0 to R13 with values that wrap at 256 (i = 7 gives 259, stored as 3) and uneven
  // waits, so that writes land at varied places in the frames. Every seventh step writes R13 twice
  // and then waits two frames, which leaves a stretch without writes.
  for (std::uint8_t i = 0; i < 40; ++i) {
    vgm.write(static_cast<std::uint8_t>(i % 14), static_cast<std::uint8_t>(i * 37)).wait(static_cast<std::uint16_t>(400 + 90 * (i % 5)));
    if (i % 7 == 0) vgm.write(13, i).write(13, static_cast<std::uint8_t>(i + 1)).wait_50th().wait_50th();
  }
  const Bytes file = vgm.end().build();
  ConversionOptions keep_time;
  keep_time.mode = SlicingMode::keep_time;
  ConversionOptions retuned;
  retuned.target_clock = 1000000;
  for (const ConversionOptions& options : {ConversionOptions{}, keep_time, retuned}) {
    ConversionState psg_state;
    // The same log and options without the YM format: the PSG file is the reference, so slicing
    // and retuning must act alike on both.
    const player::PsgSong psg = player::read_psg(run_in_memory(psg_state, file, options).files.at(0).bytes);
    const YmFile ym = read_ym(run_ym(file, options).files.at(0).bytes);
    ASSERT_EQ(ym.frames, psg.frame_count()) << static_cast<int>(options.mode);
    EXPECT_EQ(static_cast<std::int32_t>(ym.loop), psg.loop_frame);
    const std::array<std::uint8_t, 16> masks{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0, 0};
    // Declared outside the loop because registers keep their values from frame to frame; they
    // start at 0, as in the YM file before the first write.
    Registers chip{};
    for (std::size_t frame = 0; frame < psg.frame_count(); ++frame) {
      // R13 alone starts each frame anew, at the mark for "not written".
      chip[13] = 0xFF;
      const auto writes = psg.frame_writes(frame);
      // The writes are pairs of register and value. A later pair overwrites an earlier one, so of
      // two R13 writes the last stays, as in a YM frame.
      for (std::size_t at = 0; at + 1 < writes.size(); at += 2) chip.at(writes[at]) = writes[at + 1] & masks.at(writes[at]);
      ASSERT_EQ(ym.registers[frame], chip) << "frame " << frame << ", mode " << static_cast<int>(options.mode);
    }
  }
}

TEST(YmFormat, RefusesCompactAndToVgm) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
  };
  // The first two cases differ only in the order of the options: the refusal must not depend on
  // which comes first.
  const Case cases[] = {
      {{"--format=ym", "--compact", "a.vgm"}, "--compact: an encoding of PSG files, not with --format=ym"},
      {{"--compact", "--format=ym", "a.vgm"}, "--compact: an encoding of PSG files, not with --format=ym"},
      {{"--to-vgm", "--format=ym", "a.psg"}, "--format: not with --to-vgm, which reads PSG files"},
      {{"--format=wav", "a.vgm"}, "--format=wav: give psg or ym"},
  };
  for (const Case& c : cases) {
    // The program's name takes the place of argv[0], ahead of the case's arguments.
    std::vector<const char*> argv{"tickdump"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, CommandLine::Action::error) << c.error;
    EXPECT_EQ(line.error, c.error);
  }
  TempDir dir;
  write_file(dir / "song.vgm", kThreeFrames);
  const RunResult run = run_in(dir, "--format=ym --compact song.vgm");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "--compact: an encoding of PSG files, not with --format=ym\n");
  // The input is the only file left: the refusal comes before any output is made.
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"song.vgm"}));
}

// A chip of more frames than the limit: the report says so, and no file is
// left, the other chip's neither.
vgm::WalkStop write_at_most_two_frames(const ConversionState& state, const ChipSinks& sinks, OutputFigures& figures) {
  // The limit of 2 lets a song of three frames go past it.
  return ym::write_files(state, sinks, figures, 2);
}

TEST(YmFormat, ASongBeyondTheFrameLimitWritesNoFile) {
  const OutputFormat limited{".ym", write_at_most_two_frames};
  TempDir dir;
  ConversionState state;
  state.options = ym_options();
  build_output_names(state, (dir / "song.vgm").string(), limited);
  // Chip 1 writes only in the first frame and fits the limit; chip 2's write falls in the third
  // and breaks it. So the test shows that a chip that fits leaves no file either.
  const Bytes file = VgmBuilder().dual().write(8, 1).wait_50th().wait_50th().write(0x88, 1).wait_50th().end().build();
  state.file_bytes.assign(file.begin(), file.end());
  IntervalHistogram histogram;
  testing::internal::CaptureStdout();
  {
    // The inner block destroys the outputs before the folder is listed, so the listing shows what
    // remains once they are gone.
    OutputFiles outputs;
    EXPECT_EQ(convert_loaded(state, limited, outputs, histogram), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            kHeader + kDual + kEstimate50Hz + "ym: chip 2 has more than 2 frames, more than a YM file counts: no file written\n");
  EXPECT_EQ(files_in(dir), (std::set<std::string>{}));
}

// The claims of a run are made in the format's extension: song.vgm's output
// is the input song.ym, which --format=ym must not replace.
TEST(YmFormat, OutputNamesAreClaimedInTheFormatsExtension) {
  TempDir dir;
  write_file(dir / "song.vgm", kThreeFrames);
  write_file(dir / "song.ym", kThreeFrames);
  const RunResult run = run_in(dir, "--format=ym song.ym song.vgm");
  EXPECT_NE(run.out.find("cannot convert song.vgm: its output song.ym is an input of this run\n"), std::string::npos)
      << run.out;
  // The refused conversion must leave the input's bytes as they were, not just print its line.
  EXPECT_EQ(read_file(dir / "song.ym"), kThreeFrames);
}

}  // namespace
