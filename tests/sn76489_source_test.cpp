// The SN76489 as a source (--sn76489): its logs through the real pipeline
// into PSG files and reports, its refusals, bad input, and how alike the
// PSG on our AY sounds to the log on our SN76489.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ay/chip.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "in_memory_run.h"
#include "player/psg_song.h"
#include "report_text.h"
#include "sn_fidelity.h"
#include "sn_songs.h"
#include "vgm/sn76489_source.h"
#include "vgm_builder.h"

namespace {

using namespace report_text;

const std::string kSnClocks =
    "SN76489 clock = 3579545 Hz: periods made for an AY-3-8910 clock of 1773400 Hz\n"
    "SN76489 noise on tone 2's channel C, at the louder of the two levels when both sound\n";
const std::string kNothingApproximated =
    "clamped to the AY's registers: tone periods in 0 frames, noise periods in 0 frames\n"
    "tone 2 and the noise sounded together on channel C in 0 frames\n"
    "periodic noise played as a tone: 0 notes\n";

// Tone 0 at N = 254 (P = 252 at 1,773,400 Hz) at attenuation 0, then 2 (AY level 13).
VgmBuilder two_frames() {
  VgmBuilder vgm;
  vgm.sn76489().sn(0x8E).sn(0x0F).sn(0x90).wait_50th().sn(0x92).wait_50th();
  return vgm.end();
}
// The noise period follows the noise register from the start: 16 at NF 0.
const Bytes kTwoFrames{0, 0xFC, 6, 0x10, 7, 0x3E, 8, 15, 0xFF, 8, 13};

TEST(Sn76489Source, AShortLogThroughTheBinary) {
  TempDir dir;
  write_file(dir / "song.vgm", two_frames().build());
  const RunResult run = run_in(dir, "--sn76489 song.vgm");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "VGM 1.51 file found\nframe rate = 50 Hz\n" + kSnClocks + kSingle + kEstimate50Hz +
                         kNothingApproximated + kDone);
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file(kTwoFrames));
  // Back to VGM, an AY-3-8910 log at the clock the PSG is for, which converts to the same PSG.
  const RunResult back = run_in(dir, "--to-vgm --force song.psg");
  EXPECT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(run_in(dir, "song.vgm").status, 0);
  EXPECT_EQ(read_file(dir / "song.psg"), psg_file(kTwoFrames));
}

// A driver that writes the same attenuation again each frame, or one that
// the AY plays at the same level: those frames change nothing on the AY, yet
// the PSG keeps them, the mixer written again, so that it lasts as long as
// the log (and a loop returns at the log's end).
TEST(Sn76489Source, FramesThatChangeNothingOnTheAyAreKept) {
  VgmBuilder vgm;
  vgm.sn76489().sn(0x8E).sn(0x0F).sn(0x90).wait_50th();
  for (int frame = 0; frame < 3; ++frame) vgm.sn(0x90).wait_50th();
  vgm.sn(0x95).wait_50th().sn(0x96).wait_50th();  // attenuations 5 and 6: both AY level 10
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, vgm.end().build(), [] {
    ConversionOptions options;
    options.sn76489 = true;
    return options;
  }());
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file({0, 0xFC, 6, 0x10, 7, 0x3E, 8, 15, 0xFF, 7, 0x3E, 0xFF, 7, 0x3E, 0xFF, 7, 0x3E,
                                          0xFF, 8, 10, 0xFF, 7, 0x3E}));
}

// The same on the second of two SN76489s: its mixer, on its own AY.
TEST(Sn76489Source, FramesThatChangeNothingOnTheSecondChipAreKept) {
  VgmBuilder vgm;
  vgm.sn76489(3579545U | 1U << 30).sn(0x9F).sn2(0x8E).sn2(0x0F).sn2(0x90).wait_50th();
  for (int frame = 0; frame < 2; ++frame) vgm.sn2(0x90).wait_50th();
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, vgm.end().build(), [] {
    ConversionOptions options;
    options.sn76489 = true;
    return options;
  }());
  ASSERT_EQ(run.files.size(), 2U);
  EXPECT_EQ(run.files[1].bytes, psg_file({0, 0xFC, 6, 0x10, 7, 0x3E, 8, 15, 0xFF, 7, 0x3E, 0xFF, 7, 0x3E}));
}

struct StreamCase {
  const char* what;
  VgmBuilder vgm;
  ConversionOptions options;
  std::vector<Bytes> streams;
};

VgmBuilder noise_and_tone2() {
  VgmBuilder vgm;
  // Tone 2 at N = 0x100 and attenuation 4, white noise at NF 0 at attenuation 0.
  vgm.sn76489().sn(0xC0).sn(0x10).sn(0xD4).sn(0xE4).sn(0xF0).wait_50th().sn(0xFF).wait_50th();
  return vgm.end();
}

// A version 1.70 header whose extra header gives the second chip 4 MHz.
VgmBuilder two_clocks() {
  VgmBuilder vgm;
  vgm.set_u32(0x08, 0x170).set_u32(0x34, 0xD4 - 0x34).sn76489(3579545U | 1U << 30);
  std::vector<std::uint8_t> extra(0xD4 - 0x80, 0);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) extra[at - 0x80 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0xBC, 0x04);  // the extra header at 0xC0
  put(0xC0, 0x0C);  // its size
  put(0xC4, 0x08);  // the clock list at 0xCC
  extra[0xCC - 0x80] = 1;  // one entry: chip 0 (the SN76489), 4,000,000 Hz
  put(0xCE, 4000000);
  for (const std::uint8_t byte : extra) vgm.bytes({byte});
  vgm.sn(0x8E).sn(0x0F).sn(0x90).sn2(0x8E).sn2(0x0F).sn2(0x90).wait_50th();
  return vgm.end();
}

// Attenuation 0, the loop point, attenuation 2 without a wait between them; then 4.
VgmBuilder looping_stretch() {
  VgmBuilder vgm;
  vgm.sn76489().sn(0x90).loop_here().sn(0x92).wait_50th().sn(0x94).wait_50th();
  return vgm.end();
}

TEST(Sn76489Source, StreamsOfEachMode) {
  const StreamCase cases[] = {
      {"plain", two_frames(), {.sn76489 = true}, {kTwoFrames}},
      {"keeping time", two_frames(), {.mode = SlicingMode::keep_time, .sn76489 = true}, {kTwoFrames}},
      {"compact", two_frames(), {.sn76489 = true, .psg_encoding = PsgEncoding::compact}, {kTwoFrames}},
      {"for an MSX: P = N", two_frames(), {.sn76489 = true, .target_clock = 1789772},
       {{0, 0xFE, 6, 0x10, 7, 0x3E, 8, 15, 0xFF, 8, 13}}},
      {"noise on tone 2's channel, at the louder level; then the noise off", noise_and_tone2(), {.sn76489 = true},
       {{4, 0xFE, 6, 0x10, 7, 0x1B, 10, 15, 0xFF, 7, 0x3B, 10, 11}}},
      {"the noise on its own chip", noise_and_tone2(), {.sn76489 = true, .sn_noise_own_chip = true},
       {{4, 0xFE, 7, 0x3B, 10, 11}, {6, 0x10, 7, 0x37, 8, 15, 0xFF, 8, 0}}},
      {"flag bit 3: the counters see an eighth of the clock", two_frames().set_u32(0x28, 0x08'10'0009).set_u32(0x0C, 8 * 3579545),
       {.sn76489 = true}, {kTwoFrames}},
      {"the loop point ends a stretch: the writes before it are written", looping_stretch(), {.sn76489 = true},
       {{14, 0, 6, 0x10, 7, 0x3F, 8, 15, 8, 13, 0xFF, 8, 11}}},
      {"a 15-bit noise register (header 0x2A): periodic noise at NF 0 a tone of 238, not 254",
       VgmBuilder().set_u32(0x28, 0x000F0003).sn76489().sn(0xE0).sn(0xF0).wait_50th().end(), {.sn76489 = true},
       {{4, 0xEE, 6, 0x10, 7, 0x3B, 10, 15}}},
      {"two chips, two clocks: 252 at 3,579,545 Hz, 225 at 4 MHz", two_clocks(), {.sn76489 = true},
       {{0, 0xFC, 6, 0x10, 7, 0x3E, 8, 15}, {0, 0xE1, 6, 0x0E, 7, 0x3E, 8, 15}}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, c.vgm.build(), c.options);
    EXPECT_EQ(run.status, 0) << run.report;
    ASSERT_EQ(run.files.size(), c.streams.size()) << run.report;
    for (std::size_t file = 0; file < c.streams.size(); ++file) {
      EXPECT_EQ(run.files[file].bytes, psg_file(c.streams[file])) << file;
    }
  }
}

// What the AY approximated, in frames of the log's time: a frame split by
// two waits counts once.
TEST(Sn76489Source, TheReportCountsTheApproximations) {
  VgmBuilder vgm;
  // Periodic noise not heard (white before the stretch ends) is no note.
  vgm.sn76489().sn(0xC0).sn(0x10).sn(0xD4).sn(0xE0).sn(0xE4).sn(0xF0).wait_50th().wait_50th().wait(441).wait(441);
  vgm.sn(0xE6).wait_50th().wait_50th();  // NF 2: 63 clamped to 31
  vgm.sn(0xDF).sn(0xE3).wait_50th().sn(0xE3).wait_50th().sn(0xE3).wait_50th();  // three bass notes
  vgm.bytes({0x30, 0x90}).end();  // a second chip the header does not declare
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, vgm.build(), {.frame_rate = 50.0, .sn76489 = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.report.ends_with(
      "clamped to the AY's registers: tone periods in 0 frames, noise periods in 2 frames\n"
      "tone 2 and the noise sounded together on channel C in 5 frames\n"
      "periodic noise played as a tone: 3 notes\n"
      "left out: 1 write to a second SN76489 that the header does not declare\n" + kDone))
      << run.report;
}

// A frame of more writes than the slicer's buffer holds is read again from
// where they overflowed: the registers there are those the first walk had.
TEST(Sn76489Source, TheSecondLookStartsFromTheRegistersItHad) {
  // A write to an undeclared second chip before the overflow stays counted;
  // the loop point, past the overflow, ends a stretch in the second look too.
  VgmBuilder vgm;
  vgm.sn76489().sn(0x8E).sn(0x0F).sn(0x90).sn2(0x90).short_wait(1);
  Bytes stream{14, 0, 0, 0xFC, 6, 0x10, 7, 0x3E, 8, 15};
  for (int i = 0; i < 3000; ++i) {  // voices 0 and 1 louder and quieter: two writes a stretch
    const bool loud = i % 2 == 1;
    const auto level = static_cast<std::uint8_t>(loud ? 15 : 13);
    if (i == 2000) {
      vgm.sn(loud ? 0xB0 : 0xB2).loop_here().sn(loud ? 0x90 : 0x92).short_wait(1);
      stream.insert(stream.end(), {9, level, 8, level});
      continue;
    }
    vgm.sn(loud ? 0x90 : 0x92).sn(loud ? 0xB0 : 0xB2).short_wait(1);
    stream.insert(stream.end(), {8, level, 9, level});
  }
  vgm.wait_50th().end();
  ConversionState state;
  const InMemoryRun run = run_in_memory(state, vgm.build(), {.sn76489 = true});
  ASSERT_EQ(run.files.size(), 1U);
  EXPECT_EQ(run.files[0].bytes, psg_file(stream));
  EXPECT_NE(run.report.find("left out: 1 write to a second SN76489"), std::string::npos) << run.report;
}

// One line, status 1, and no file.
TEST(Sn76489Source, RefusedCombinations) {
  struct Case {
    const char* what;
    Bytes file;
    const char* args;
    std::string last_line;
  };
  const Case cases[] = {
      {"a T6W28", VgmBuilder().sn76489(3072000U | 3U << 30).sn(0x90).wait_50th().end().build(), "--sn76489",
       "T6W28 (clock bits 31 and 30): the Neo Geo Pocket's chip is no SN76489; not converted\n"},
      {"a clock of 0xFFFFFFFF: a T6W28's bits", VgmBuilder().sn76489(0xFFFFFFFF).end().build(), "--sn76489",
       "T6W28 (clock bits 31 and 30): the Neo Geo Pocket's chip is no SN76489; not converted\n"},
      {"the noise's own chip with two SN76489s", VgmBuilder().sn76489(3579545U | 1U << 30).end().build(),
       "--sn76489 --sn-noise=own-chip",
       "--sn-noise=own-chip: the log holds two SN76489s, and the noise of each would need an AY of its own; "
       "not converted\n"},
      {"with --ssg", two_frames().build(), "--sn76489 --ssg", "--sn76489: not with --ssg, one source at a time\n"},
      {"the noise's place alone", two_frames().build(), "--sn-noise=own-chip", "--sn-noise: only with --sn76489\n"},
      {"a place it has not", two_frames().build(), "--sn76489 --sn-noise=tone3",
       "--sn-noise=tone3: give tone2 or own-chip\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "song.vgm", c.file);
    const RunResult run = run_in(dir, std::string(c.args) + " song.vgm");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(run.out.ends_with(c.last_line)) << c.what << ": " << run.out;
    EXPECT_EQ(files_in(dir), std::set<std::string>{"song.vgm"}) << c.what;
  }
}

TEST(Sn76489Source, BadInputHasADefinedResult) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<Bytes> streams;
    std::string in_report;
  };
  Bytes cut = two_frames().build();
  cut.back() = 0x50;  // the end marker's place: a write without its byte
  const Case cases[] = {
      {"cut in the middle of a write", cut, {kTwoFrames}, kNothingApproximated},
      {"a data byte before any latch goes nowhere",
       VgmBuilder().sn76489().sn(0x0F).sn(0x8E).sn(0x0F).sn(0x90).wait_50th().sn(0x92).wait_50th().end().build(),
       {kTwoFrames}, kNothingApproximated},
      {"noise control's fourth bit means nothing: periodic noise at NF 0",
       VgmBuilder().sn76489().sn(0xE8).sn(0xF0).wait_50th().end().build(), {{4, 0xFE, 6, 0x10, 7, 0x3B, 10, 15}},
       "periodic noise played as a tone: 1 note\n"},
      {"a clock of 0: no SN76489, the AY-3-8910 converted", VgmBuilder().sn76489(0).sn(0x90).wait_50th().end().build(),
       {{}}, "no SN76489: no SN76489 clock in the header; the AY-3-8910 is converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, c.file, {.sn76489 = true});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.report.find(c.in_report), std::string::npos) << run.report;
    ASSERT_EQ(run.files.size(), c.streams.size());
    EXPECT_EQ(run.files[0].bytes, psg_file(c.streams[0]));
  }
}

// A version 1.10 header: the data starts at 0x40, so 0x74 holds music, not
// an AY-3-8910 clock, and 0x2B no flags; the noise fields at 0x28 and 0x2A
// are its own.
TEST(Sn76489Source, FieldsAnOldHeaderLeavesOut) {
  VgmBuilder vgm;
  vgm.set_u32(0x08, 0x110).sn76489().set_u32(0x28, 0x01'0F'0003);  // taps 3, width 15, flag "0 is 1024"
  vgm.set_u32(0x40, 0xC0'50'80'50).set_u32(0x44, 0xE3'50'F0'50).set_u32(0x48, 0x00'00'66'63);
  vgm.set_u32(0x74, 0x40'50'93'63);  // read as a clock: 5,280,592 Hz, two chips
  TempDir dir;
  write_file(dir / "old.vgm", vgm.build());
  const RunResult plain = run_in(dir, "old.vgm");
  EXPECT_EQ(plain.out, "VGM 1.10 file found\nframe rate = 50 Hz\nwarning: AY-3-8910 clock is 0 Hz!\n"
                       "SN76489 clock in the header: --sn76489 converts its SN76489\nAY-3-8910 clock = 0 Hz\n" +
                           kSingle + kEstimate50Hz + kDone);
  // Tone 0 at N = 0 is silent without the flag; periodic noise at tone 2's
  // N = 0 is silent too: nothing but the mixer and levels.
  const RunResult sn = run_in(dir, "--sn76489 old.vgm");
  EXPECT_EQ(sn.status, 0);
  EXPECT_EQ(read_file(dir / "old.psg"), psg_file({7, 0x3F}));
}

// The log's states played through our SN76489 against the PSG the pipeline
// made of it played through our AY: the figures are those of the mapping
// alone (tests/sn_ay_mapping_test.cpp gives the bounds and why), since each
// frame's writes are one stretch, mapped once.
std::vector<float> render_psg(const std::vector<ByteArrayOutputs::File>& files, std::size_t frames) {
  std::vector<float> stereo(2 * sn_fidelity::kFrameSamples * frames, 0.0f);
  for (const auto& file : files) {
    const player::PsgSong song = player::read_psg(file.bytes);
    ay::Chip chip(ay::ChipSettings{1773400, 44100});
    for (std::size_t f = 0; f < frames; ++f) {
      const auto writes = f < song.frame_count() ? song.frame_writes(f) : std::span<const std::uint8_t>();
      for (std::size_t i = 0; i + 1 < writes.size(); i += 2) chip.write(writes[i], writes[i + 1]);
      const float g = sn_fidelity::kGain;
      chip.render_add(std::span<float>(stereo).subspan(2 * sn_fidelity::kFrameSamples * f, 2 * sn_fidelity::kFrameSamples),
                      {g, g, g}, {g, g, g});
    }
  }
  return sn_fidelity::left_of(stereo);
}

Bytes log_of(const sn_songs::Song& song) {
  VgmBuilder vgm;
  vgm.sn76489();
  sn76489::Registers before;
  for (const sn76489::Registers& frame : song) {
    sn_fidelity::put_changes(before, frame, [&](std::uint8_t byte) { vgm.sn(byte); },
                             [&](std::uint8_t mask) { vgm.bytes({0x4F, mask}); });
    before = frame;
    vgm.wait_50th();
  }
  return vgm.end().build();
}

TEST(Sn76489Source, ThePsgSoundsAsTheLogDoes) {
  using sn_to_ay::NoisePlace;
  struct Case {
    const char* what;
    sn_songs::Song song;
    NoisePlace place;
    double loudness, spectra;  // at least: the mapping's own bounds
  } const cases[] = {
      {"a scale", sn_songs::scale(), NoisePlace::tone2_channel, 0.99, 0.99},
      {"chords", sn_songs::chords(), NoisePlace::tone2_channel, 0.99, 0.98},
      {"white noise NF 0", sn_songs::noise_bursts(4), NoisePlace::tone2_channel, 0.99, 0.90},
      {"white noise NF 1", sn_songs::noise_bursts(5), NoisePlace::tone2_channel, 0.99, 0.87},
      {"white noise NF 2", sn_songs::noise_bursts(6), NoisePlace::tone2_channel, 0.98, 0.75},
      {"white noise NF 3", sn_songs::noise_bursts(7), NoisePlace::tone2_channel, 0.99, 0.88},
      {"a periodic-noise bass line", sn_songs::bass_line(), NoisePlace::tone2_channel, 0.96, 0.60},
      {"the bass line on its own chip", sn_songs::bass_line(), NoisePlace::own_chip, 0.96, 0.60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConversionState state;
    const InMemoryRun run = run_in_memory(state, log_of(c.song),
                                          {.sn76489 = true, .sn_noise_own_chip = c.place == NoisePlace::own_chip});
    const std::vector<float> sn = sn_fidelity::render_sn(c.song, {}, {});
    const sn_fidelity::Fidelity through = sn_fidelity::compare(sn, render_psg(run.files, c.song.size()));
    const sn_fidelity::Fidelity mapped = sn_fidelity::measure(c.song, {}, {}, c.place);
    EXPECT_GE(through.loudness_correlation, c.loudness);
    EXPECT_GE(through.spectral_similarity, c.spectra);
    EXPECT_NEAR(through.loudness_correlation, mapped.loudness_correlation, 1e-6);
    EXPECT_NEAR(through.spectral_similarity, mapped.spectral_similarity, 1e-6);
    EXPECT_NEAR(through.level_ratio, mapped.level_ratio, 1e-6);
  }
}

}  // namespace
