/*
 * Short PSG streams go through vgm_from_psg in memory, and the VGM bytes that come back are
 * compared with expected headers, commands and tags. psg() puts a header before a stream;
 * converted() runs the one-file conversion and reports a failure, while two-file conversions call
 * the library directly. field() and commands() then take the result apart by following the offsets
 * stored in it, so a command list can be compared whole whether or not a tag follows it. The last
 * test takes the other path: a refused input must give a message, the index of the input and no
 * bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "to_vgm/vgm_from_psg.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using to_vgm::AyType;
using to_vgm::VgmConversion;
using to_vgm::VgmSettings;

// Loop offsets are checked against this start. HeaderFields ties it to the file by expecting 0x4C
// at 0x34, and 0x34 + 0x4C = 0x80.
constexpr std::size_t kDataStart = 0x80;

// The header takes 16 bytes, so stream byte i lies at file offset 0x10 + i. The offsets in the
// failure messages count this way: the lone 8 at index 4 of {0xFF, 8, 15, 0xFF, 8} is reported at
// 0x14.
Bytes psg(const Bytes& stream) {
  Bytes file{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

// Reads four bytes, lowest first. at() throws when the file is too short, so an empty result of a
// failed conversion ends the test instead of being read past its end.
std::uint32_t field(const Bytes& vgm, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(vgm.at(offset + i)) << (8 * i);
  return value;
}

// The commands, from the data offset to the end marker included.
Bytes commands(const Bytes& vgm) {
  // VGM offsets count from the position of the field that holds them, hence the 0x34 added here
  // and the 0x14 added to the tag's offset below.
  const std::size_t start = field(vgm, 0x34) + 0x34;
  const std::size_t gd3 = field(vgm, 0x14);
  // A zero tag offset means there is no tag and the commands run to the end of the file. Otherwise
  // the tag must directly follow the end marker: bytes between the two would show up in the
  // returned commands.
  const std::size_t end = gd3 == 0 ? vgm.size() : gd3 + 0x14;
  return Bytes(vgm.begin() + static_cast<std::ptrdiff_t>(start), vgm.begin() + static_cast<std::ptrdiff_t>(end));
}

// Changes the frame rate alone; clock, chip type and title keep their defaults.
VgmSettings settings_with(double rate) {
  VgmSettings settings;
  settings.frame_rate = rate;
  return settings;
}

// A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then gets whatever bytes the conversion holds.
Bytes converted(const Bytes& file, const VgmSettings& settings = {}) {
  const VgmConversion conversion = to_vgm::vgm_from_psg(file, settings);
  EXPECT_EQ(conversion.failure, "");
  return conversion.vgm;
}

TEST(VgmFromPsg, HeaderFields) {
  // Frame 0 writes R7, frame 1 is empty and frame 2 writes R8, so the sample count shows that an
  // empty frame takes its 882 samples too.
  const Bytes three_frames = psg({0xFF, 7, 0x38, 0xFF, 0xFF, 8, 15});
  VgmSettings ym;
  ym.chip = AyType::ym2149;
  ym.clock = 2000000;
  struct Case {
    const char* what;
    Bytes vgm;
    std::size_t offset;
    std::uint32_t expected;
  };
  const Bytes plain = converted(three_frames);
  // The same file serves for both chips: the sample total must stay 3 x 882, since the chips play
  // side by side and not one after the other.
  const Bytes pair = to_vgm::vgm_from_psg(three_frames, three_frames, {}).vgm;
  const Case cases[] = {
      {"magic", plain, 0x00, 0x206D6756},
      {"EOF offset: the size less 4", plain, 0x04, static_cast<std::uint32_t>(plain.size() - 4)},
      {"version 1.51, the first with the AY-3-8910's fields", plain, 0x08, 0x151},
      {"no GD3 tag", plain, 0x14, 0},
      {"total samples: three frames of 882", plain, 0x18, 3 * 882},
      {"no loop offset", plain, 0x1C, 0},
      {"no loop samples", plain, 0x20, 0},
      {"data right after the 0x80 bytes of header", plain, 0x34, 0x80 - 0x34},
      {"the AY clock by default", plain, 0x74, 1773400},
      {"AY-3-8910 type 0, legacy output flags", plain, 0x78, 0x00000100},
      {"the clock asked for", converted(three_frames, ym), 0x74, 2000000},
      {"YM2149 type 0x10", converted(three_frames, ym), 0x78, 0x00000110},
      {"two chips: bit 30 of the clock", pair, 0x74, 1773400 | 1U << 30},
      {"two chips: the same samples", pair, 0x18, 3 * 882},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.vgm, c.offset), c.expected) << c.what;
  EXPECT_EQ(commands(plain), (Bytes{0xA0, 7, 0x38, 0x63, 0x63, 0xA0, 8, 15, 0x63, 0x66}));
  // Every other header byte is zero, up to the data.
  for (std::size_t offset = 0x38; offset < 0x74; ++offset) EXPECT_EQ(plain[offset], 0) << offset;
  // Starts at 0x7A because the chip type at 0x78 and the flags at 0x79 are covered by the 0x78
  // case.
  for (std::size_t offset = 0x7A; offset < kDataStart; ++offset) EXPECT_EQ(plain[offset], 0) << offset;
}

TEST(VgmFromPsg, Gd3TagHoldsTheTitle) {
  struct Case {
    const char* what;
    std::string title;
    std::vector<std::uint16_t> units;  // of the English title
  };
  // Invalid input gives one U+FFFD per byte, not per sequence: the cut E2 82 gives two and the
  // eight bytes of the last case give eight. For the surrogate pair, U+1F3B5 less 0x10000 is
  // 0xF3B5; its upper bits 0x3C give D83C and its lower ten bits 0x3B5 give DFB5.
  const Case cases[] = {
      {"ASCII", "song", {'s', 'o', 'n', 'g'}},
      {"two- and three-byte UTF-8", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
      {"past U+FFFF: a surrogate pair", "\xF0\x9F\x8E\xB5", {0xD83C, 0xDFB5}},
      {"an invalid byte and a cut sequence become U+FFFD", "a\xFF" "b\xE2\x82", {'a', 0xFFFD, 'b', 0xFFFD, 0xFFFD}},
      {"overlong forms and a surrogate are invalid", "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80",
       {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
  };
  for (const Case& c : cases) {
    VgmSettings settings;
    settings.title = c.title;
    const Bytes vgm = converted(psg({0xFF, 8, 15}), settings);
    const std::size_t tag = field(vgm, 0x14) + 0x14;
    // This also proves that the tag starts right after the 0x66, as commands() stops where the tag
    // offset points. ASSERT ends the test here because the checks below all rest on that offset.
    ASSERT_EQ(commands(vgm), (Bytes{0xA0, 8, 15, 0x63, 0x66})) << c.what;
    EXPECT_EQ(Bytes(vgm.begin() + static_cast<std::ptrdiff_t>(tag), vgm.begin() + static_cast<std::ptrdiff_t>(tag) + 4),
              (Bytes{'G', 'd', '3', ' '})) << c.what;
    EXPECT_EQ(field(vgm, tag + 4), 0x100U) << c.what;
    // For "song" this is (4 + 11) x 2 = 30 bytes, so the file ends 12 + 30 = 42 bytes after the
    // tag's start.
    const std::size_t length = (c.units.size() + 11) * 2;  // the title's end and ten empty strings
    EXPECT_EQ(field(vgm, tag + 8), length) << c.what;
    EXPECT_EQ(vgm.size(), tag + 12 + length) << c.what;
    EXPECT_EQ(field(vgm, 0x04), vgm.size() - 4) << c.what;
    std::vector<std::uint16_t> units;
    for (std::size_t at = tag + 12; at < vgm.size(); at += 2) {
      units.push_back(static_cast<std::uint16_t>(vgm[at] | vgm[at + 1] << 8));
    }
    std::vector<std::uint16_t> expected = c.units;
    // The padding zeros stand for the string ends, so text in any string after the title would
    // fail the comparison.
    expected.resize(c.units.size() + 11, 0);
    EXPECT_EQ(units, expected) << c.what;
  }
}

TEST(VgmFromPsg, FramesBecomeWritesAndWaits) {
  struct Case {
    const char* what;
    Bytes stream;
    double rate;
    Bytes commands;
  };
  // A wait too long for one command is split: 44100 / 0.5 = 88200 samples become 65535 and 22665,
  // and 22665 is 0x5889, stored as 0x89 0x58. The operand of 0xFE counts in fours, so 2 gives
  // eight frames: seven stay empty and the eighth takes the writes that follow. R14 = 0 is a loop
  // mark only as the first write of its frame, and only the first such mark is taken out of the
  // commands.
  const Case cases[] = {
      {"each frame its writes and a 50th of a second", {0xFF, 7, 0x38, 8, 15, 0xFF, 0xFF, 8, 14}, 50,
       {0xA0, 7, 0x38, 0xA0, 8, 15, 0x63, 0x63, 0xA0, 8, 14, 0x63, 0x66}},
      {"60 Hz: 0x62", {0xFF, 8, 15, 0xFF}, 60, {0xA0, 8, 15, 0x62, 0x62, 0x66}},
      {"25 Hz: 0x61 with 1764", {0xFF, 8, 15}, 25, {0xA0, 8, 15, 0x61, 0xE4, 0x06, 0x66}},
      {"0.5 Hz: 88200 samples split after 65535", {0xFF}, 0.5, {0x61, 0xFF, 0xFF, 0x61, 0x89, 0x58, 0x66}},
      {"0xFE 2 begins eight frames", {0xFF, 8, 15, 0xFE, 2, 8, 0}, 50,
       {0xA0, 8, 15, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xA0, 8, 0, 0x63, 0x66}},
      {"0xFE 0 begins none", {0xFF, 8, 15, 0xFE, 0, 8, 0}, 50, {0xA0, 8, 15, 0xA0, 8, 0, 0x63, 0x66}},
      {"0xFD ends the music", {0xFF, 8, 15, 0xFF, 0xFD, 8, 5, 0xFF}, 50, {0xA0, 8, 15, 0x63, 0x63, 0x66}},
      {"writes before any 0xFF begin frame 0", {8, 15, 0xFF, 8, 14}, 50, {0xA0, 8, 15, 0x63, 0xA0, 8, 14, 0x63, 0x66}},
      {"R14 and R15 writes that mark nothing stay", {0xFF, 8, 15, 14, 0, 15, 5, 0xFF, 14, 1}, 50,
       {0xA0, 8, 15, 0xA0, 14, 0, 0xA0, 15, 5, 0x63, 0xA0, 14, 1, 0x63, 0x66}},
      {"a second mark is a write", {0xFF, 14, 0, 0xFF, 14, 0}, 50, {0x63, 0xA0, 14, 0, 0x63, 0x66}},
      {"register 127", {0xFF, 0x7F, 1}, 50, {0xA0, 0x7F, 1, 0x63, 0x66}},
      {"a preamble alone: one empty frame", {0xFF}, 50, {0x63, 0x66}},
      {"no frame at all", {}, 50, {0x66}},
  };
  for (const Case& c : cases) EXPECT_EQ(commands(converted(psg(c.stream), settings_with(c.rate))), c.commands) << c.what;
}

// Frame n starts at round(n x 44100 / rate) samples, however many frames came before.
TEST(VgmFromPsg, FractionalRateDoesNotDrift) {
  const double rate = 48.828;
  // 0xFF begins frame 0 and 0xFE 250 another 1,000, so the R8 write falls in frame 1000, the last
  // one.
  const Bytes vgm = converted(psg({0xFF, 0xFE, 250, 8, 15}), settings_with(rate));  // 1,001 frames
  const Bytes data = commands(vgm);
  std::uint64_t time = 0;
  std::uint64_t frame = 0;
  // Writes and 0x61 waits both take three bytes, so the walk goes on by three until the end
  // marker.
  for (std::size_t at = 0; data[at] != 0x66;) {
    if (data[at] == 0xA0) {
      EXPECT_EQ(frame, 1000U);
      at += 3;
      continue;
    }
    ASSERT_EQ(data[at], 0x61);
    const auto samples = static_cast<std::uint64_t>(data[at + 1] | data[at + 2] << 8);
    // A frame lasts 903.17 samples. A wait is the difference of two rounded start times, so it is
    // 903 or 904.
    EXPECT_TRUE(samples == 903 || samples == 904) << samples;
    time += samples;
    ++frame;
    // The running sum is compared after each wait, so an error that builds up is caught where it
    // begins. Waits of a constant 903 would end 170 samples short after 1,001 frames.
    EXPECT_EQ(time, static_cast<std::uint64_t>(std::llround(static_cast<double>(frame) * 44100 / rate))) << frame;
    at += 3;
  }
  EXPECT_EQ(frame, 1001U);
  EXPECT_EQ(field(vgm, 0x18), 904073U);  // 1001 x 903.17...
}

struct LoopCase {
  const char* what;
  Bytes first;
  Bytes second;  // empty: one chip
  Bytes commands;
  std::uint32_t loop_at;  // offset into the commands of the loop's first one
  std::uint32_t loop_samples;
};

TEST(VgmFromPsg, LoopMarkBecomesTheHeaderLoop) {
  // The loop starts at the first command of the marked frame, which is its wait when the mark was
  // its only write. In the last case the first chip's mark wins, although the second chip's comes
  // a frame earlier; that one stays in the log as a write to 0x8E, R14 with bit 7 set for the
  // second chip.
  const LoopCase cases[] = {
      {"the loop frame's writes", psg({0xFF, 7, 0x38, 0xFF, 14, 0, 8, 15, 0xFF, 8, 14}), {},
       {0xA0, 7, 0x38, 0x63, 0xA0, 8, 15, 0x63, 0xA0, 8, 14, 0x63, 0x66}, 4, 2 * 882},
      {"a loop frame of the mark alone: its wait", psg({0xFF, 7, 0x38, 0xFF, 14, 0, 0xFF, 8, 14}), {},
       {0xA0, 7, 0x38, 0x63, 0x63, 0xA0, 8, 14, 0x63, 0x66}, 4, 2 * 882},
      {"the mark alone is dropped when an 0xFE 0 parts the loop frame's writes",
       psg({0xFF, 7, 0x38, 0xFF, 14, 0, 0xFE, 0, 14, 0, 8, 15}), {}, {0xA0, 7, 0x38, 0x63, 0xA0, 14, 0, 0xA0, 8, 15, 0x63, 0x66},
       4, 882},
      {"frame 0: the start of the data", psg({0xFF, 14, 0, 7, 0x38, 0xFF}), {}, {0xA0, 7, 0x38, 0x63, 0x63, 0x66},
       0, 2 * 882},
      {"the last frame", psg({0xFF, 7, 0x38, 0xFF, 14, 0}), {}, {0xA0, 7, 0x38, 0x63, 0x63, 0x66}, 4, 882},
      {"the second chip's mark when the first has none", psg({0xFF, 7, 0x38, 0xFF, 8, 15}),
       psg({0xFF, 0xFF, 14, 0, 9, 15}), {0xA0, 7, 0x38, 0x63, 0xA0, 8, 15, 0xA0, 0x89, 15, 0x63, 0x66}, 4, 882},
      {"the first chip's mark before the second's, which is written", psg({0xFF, 7, 0x38, 0xFF, 14, 0, 8, 15}),
       psg({0xFF, 14, 0}), {0xA0, 7, 0x38, 0xA0, 0x8E, 0, 0x63, 0xA0, 8, 15, 0x63, 0x66}, 7, 882},
  };
  for (const LoopCase& c : cases) {
    const Bytes vgm = c.second.empty() ? converted(c.first) : to_vgm::vgm_from_psg(c.first, c.second, {}).vgm;
    EXPECT_EQ(commands(vgm), c.commands) << c.what;
    // The header stores the loop offset relative to 0x1C: for loop_at 4 the field holds 0x84 -
    // 0x1C = 0x68.
    EXPECT_EQ(field(vgm, 0x1C) + 0x1C, kDataStart + c.loop_at) << c.what;
    EXPECT_EQ(field(vgm, 0x20), c.loop_samples) << c.what;
  }
}

TEST(VgmFromPsg, TwoFilesJoinIntoOneTwoChipLog) {
  const Bytes first = psg({0xFF, 7, 0x38, 0xFF, 8, 15});
  const Bytes second = psg({0xFF, 7, 0x30, 0xFF, 0xFF, 9, 10});  // a frame longer
  const VgmConversion conversion = to_vgm::vgm_from_psg(first, second, {});
  ASSERT_EQ(conversion.failure, "");
  EXPECT_EQ(commands(conversion.vgm),
            (Bytes{0xA0, 7, 0x38, 0xA0, 0x87, 0x30, 0x63, 0xA0, 8, 15, 0x63, 0xA0, 0x89, 10, 0x63, 0x66}));
  EXPECT_EQ(field(conversion.vgm, 0x18), 3U * 882);
  // With the inputs swapped the longer file comes first, and the log must still last as long as
  // the longer of the two.
  EXPECT_EQ(field(to_vgm::vgm_from_psg(second, first, {}).vgm, 0x18), 3U * 882);
}

TEST(VgmFromPsg, FailuresWriteNothing) {
  constexpr std::uint32_t kClock = 1773400;
  Bytes skips{0xFF};
  // 0xFE 0xFF stands for 255 x 4 = 1,020 frames. With the 0xFF before them that makes 4,896,001
  // frames, or 4,318,272,882 samples, just past what 32 bits hold.
  for (int i = 0; i < 4800; ++i) skips.insert(skips.end(), {0xFE, 0xFF});  // 4,896,001 frames of 882 samples
  Bytes many_skips{0xFF};
  // At 44100 Hz a frame is one sample, so these frames stay below the sample limit and only the
  // size can fail. At three bytes a wait they come to about 4.31 billion bytes, just over 4 GiB.
  for (int i = 0; i < 1'410'000; ++i) many_skips.insert(many_skips.end(), {0xFE, 0xFF});  // 1.4 billion frames
  struct Case {
    const char* what;
    Bytes first;
    Bytes second;  // empty: one chip
    double rate;
    std::uint32_t clock;
    std::string failure;
    // Index of the input at fault: 1 for the second file of a pair, 0 for the first. It is also 0
    // when a setting is refused.
    std::size_t failed_input;
  };
  // The clock limit is 2^30 - 1 because bit 30 of the header's clock field marks a second chip.
  const Case cases[] = {
      {"no magic", {'P', 'S', 'F', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, {}, 50, kClock,
       "not a PSG file: it does not start with \"PSG\" 0x1A", 0},
      {"a header cut short", {'P', 'S', 'G', 0x1A, 0, 0}, {}, 50, kClock,
       "not a PSG file: it does not start with \"PSG\" 0x1A", 0},
      {"cut mid-write", psg({0xFF, 8, 15, 0xFF, 8}), {}, 50, kClock,
       "PSG cut short: command 0x08 at offset 0x14 has no byte after it", 0},
      {"cut after 0xFE", psg({0xFF, 8, 15, 0xFE}), {}, 50, kClock,
       "PSG cut short: command 0xFE at offset 0x13 has no byte after it", 0},
      {"a register a VGM write cannot hold", psg({0xFF, 0x80, 1}), {}, 50, kClock,
       "register 0x80 at offset 0x11: a VGM write holds registers 0-127", 0},
      {"the second file cut", psg({0xFF, 8, 15}), psg({0xFF, 9}), 50, kClock,
       "PSG cut short: command 0x09 at offset 0x11 has no byte after it", 1},
      {"more samples than the header counts", psg(skips), {}, 50, kClock,
       "too long for a VGM file: 4896001 frames at 50 Hz pass the 4294967295 samples it counts", 0},
      {"more bytes than the offsets reach", psg(many_skips), {}, 44100, kClock,
       "too large for a VGM file: its commands would pass the 4 GiB its offsets reach", 0},
      {"a rate of 0", psg({0xFF}), {}, 0, kClock, "frame rate out of range: 0.001 to 44100 Hz", 0},
      {"a rate above 44100", psg({0xFF}), {}, 44100.5, kClock, "frame rate out of range: 0.001 to 44100 Hz", 0},
      {"a clock of 0", psg({0xFF}), {}, 50, 0, "clock out of range: 1 to 1073741823 Hz", 0},
      {"a clock past 30 bits", psg({0xFF}), {}, 50, 1U << 30, "clock out of range: 1 to 1073741823 Hz", 0},
  };
  for (const Case& c : cases) {
    VgmSettings settings = settings_with(c.rate);
    settings.clock = c.clock;
    const VgmConversion conversion = c.second.empty() ? to_vgm::vgm_from_psg(c.first, settings)
                                                      : to_vgm::vgm_from_psg(c.first, c.second, settings);
    EXPECT_EQ(conversion.failure, c.failure) << c.what;
    EXPECT_EQ(conversion.failed_input, c.failed_input) << c.what;
    // No partial file may come back, not even when the first of two inputs was good.
    EXPECT_TRUE(conversion.vgm.empty()) << c.what;
  }
}

}  // namespace
