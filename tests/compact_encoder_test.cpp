// The compact stream: its bytes, and its sound against the plain stream's
// through our player, song and one pass of the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "fixtures.h"
#include "in_memory_run.h"
#include "player/psg_song.h"
#include "player/renderer.h"
#include "psg/compact_encoder.h"
#include "psg/encoder.h"
#include "psg/frame_chain.h"
#include "psg/psg_format.h"
#include "vgm_builder.h"

namespace {

struct Frame {
  std::int32_t frame;
  bool loop;
  Bytes writes;
};
using Frames = std::vector<Frame>;

// A record as the slicer hands it over: its writes may be read ahead up to kFrameReadAhead bytes.
struct PaddedRecord {
  Bytes storage;
  FrameRecord record;
  explicit PaddedRecord(const Frame& f) : storage(f.writes) {
    storage.resize(std::max(f.writes.size(), kFrameReadAhead), 0xEE);
    record = {f.frame, f.loop, std::span<const std::uint8_t>(storage).first(f.writes.size())};
  }
};

// Both chips' PSG files from either kind of encoders, and for the compact
// ones what they counted: the bytes of the plain stream and their own.
struct Encoded {
  std::array<Bytes, 2> files;
  std::array<std::uint64_t, 2> plain_bytes{};
  std::array<std::uint64_t, 2> written_bytes{};
};

template <typename Encoders>
Encoded encoded(const std::array<Frames, 2>& chips) {
  std::array<ByteArraySink, 2> sinks;
  for (ByteArraySink& sink : sinks) put_preamble(sink);
  Encoders encoders(sinks[0], sinks[1]);
  // In the slicer's order: by frame, chip 0 first.
  std::array<std::size_t, 2> next{};
  while (next[0] < chips[0].size() || next[1] < chips[1].size()) {
    const bool chip0 = next[1] == chips[1].size() ||
                       (next[0] < chips[0].size() && chips[0][next[0]].frame <= chips[1][next[1]].frame);
    const std::size_t chip = chip0 ? 0 : 1;
    encoders.take_frame(chip, PaddedRecord(chips[chip][next[chip]++]).record);
  }
  Encoded out;
  if constexpr (std::is_same_v<Encoders, CompactEncoders>) {
    encoders.finish();
    for (std::size_t chip = 0; chip < 2; ++chip) {
      out.plain_bytes[chip] = encoders.chip(chip).plain_bytes();
      out.written_bytes[chip] = encoders.chip(chip).written_bytes();
    }
  }
  out.files = {sinks[0].take(), sinks[1].take()};
  return out;
}

Bytes stream_of(const Bytes& file) { return Bytes(file.begin() + psg::kPreamble.size(), file.end()); }

Bytes compact_stream(const Frames& frames) { return stream_of(encoded<CompactEncoders>({frames, {}}).files[0]); }

// The song once and its loop once more, 16-bit stereo, from one or both files.
std::vector<std::uint8_t> sound_of(const std::array<Bytes, 2>& files, bool two_chips) {
  std::vector<player::PsgSong> songs{player::read_psg(files[0])};
  if (two_chips) songs.push_back(player::read_psg(files[1]));
  return player::render_wav(std::move(songs), {});
}

// The frames as a player that knows nothing but the frame codes counts
// them: 0xFF one, 0xFE n four times n, a register byte with its value.
std::size_t counted_frames(const Bytes& file) {
  std::size_t frames = 0;
  for (std::size_t at = psg::kPreamble.size() - 1; at < file.size(); ++at) {
    if (file[at] == 0xFF) {
      ++frames;
    } else if (at + 1 < file.size()) {
      if (file[at] == 0xFE) frames += 4u * file[at + 1];
      ++at;
    }
  }
  return frames;
}

// A frame i of a driver that writes all its registers: a tone on A at
// volume 15, the period falling every `step` frames.
Bytes all_registers(int i, int step = 3) {
  return {0, static_cast<std::uint8_t>(200 - 10 * (i / step)), 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0,
          7, 0x3E, 8, 15, 9, 0, 10, 0, 11, 0, 12, 0};
}

Frames driven(int count, int loop = -1) {
  Frames frames;
  for (int i = 0; i < count; ++i) frames.push_back({i, i == loop, all_registers(i)});
  return frames;
}

// A tone, `silent` frames that rewrite volume 0, and the tone again.
Frames silence_of(int silent) {
  Frames frames{{0, false, {0, 100, 7, 0x3E, 8, 15}}};
  for (int i = 1; i <= silent; ++i) frames.push_back({i, false, {8, 0, 0, 100}});
  frames.push_back({silent + 1, false, {8, 15}});
  frames.push_back({silent + 2, false, {8, 14}});
  return frames;
}

TEST(CompactEncoder, KeepsTheWritesThatChangeTheChip) {
  struct Case {
    const char* what;
    Frames frames;
    Bytes stream;
  };
  const Case cases[] = {
      {"no frames", {}, {}},
      {"a lone empty frame", {{0, false, {}}}, {}},
      {"a first write is kept, whatever the chip held", {{0, false, {0, 0, 13, 0}}}, {0, 0, 13, 0}},
      {"a write of the value held is dropped", {{0, false, {8, 15}}, {1, false, {8, 15, 9, 3}}},
       {8, 15, 0xFF, 9, 3}},
      {"compared in the register's bits: R1 holds 4", {{0, false, {1, 0x02}}, {1, false, {1, 0x12, 6, 0x1F}}},
       {1, 0x02, 0xFF, 6, 0x1F}},
      {"R6 holds 5 bits, R7 8", {{0, false, {6, 0x01, 7, 0x01}}, {1, false, {6, 0xE1, 7, 0x81}}},
       {6, 0x01, 7, 0x01, 0xFF, 7, 0x81}},
      {"the last of two writes in a frame", {{0, false, {0, 1, 2, 2, 0, 3}}}, {2, 2, 0, 3}},
      {"two writes that leave the register as it was", {{0, false, {0, 1}}, {1, false, {0, 5, 2, 2, 0, 1}}},
       {0, 1, 0xFF, 2, 2}},
      {"R13 with the value it holds restarts the envelope", {{0, false, {13, 8}}, {1, false, {13, 8, 13, 8}}},
       {13, 8, 0xFF, 13, 8, 13, 8}},
      {"R14 and above as the log wrote them", {{0, false, {14, 1, 15, 2}}, {1, false, {14, 1, 15, 2, 16, 0}}},
       {14, 1, 15, 2, 0xFF, 14, 1, 15, 2, 16, 0}},
      {"a write of 0 to R14 left first keeps a write in front", {{0, false, {0, 5}}, {1, false, {0, 5, 14, 0}}},
       {0, 5, 0xFF, 0, 5, 14, 0}},
      {"that write holds the value the frame leaves", {{0, false, {0, 5}}, {1, false, {0, 9, 14, 0, 0, 5}}},
       {0, 5, 0xFF, 0, 5, 14, 0}},
      {"the log's own first write of 0 to R14 stays first", {{0, false, {0, 5}}, {1, false, {14, 0, 0, 5}}},
       {0, 5, 0xFF, 14, 0}},
      {"the loop frame keeps a write of each register it writes, and writes no other",
       {{0, false, {0, 1, 8, 15}}, {1, false, {2, 2}}, {2, true, {8, 15, 14, 0}}},
       {0, 1, 8, 15, 0xFF, 2, 2, 0xFF, 14, 0, 8, 15, 14, 0}},
      {"after the loop frame a register's first write is kept, though the first pass holds its value",
       {{0, false, {0, 1}}, {1, true, {8, 15}}, {2, false, {0, 1}}, {3, false, {0, 1}}},
       {0, 1, 0xFF, 14, 0, 8, 15, 0xFF, 0, 1, 0xFF}},
      {"a loop on frame 0 and on an empty frame, which writes only its mark",
       {{0, true, {0, 1}}, {1, false, {}}, {2, true, {}}}, {14, 0, 0, 1, 0xFF, 0xFF, 14, 0}},
      {"a gap of 3 frames", {{0, false, {1, 1}}, {3, false, {2, 2}}}, {1, 1, 0xFF, 0xFF, 0xFF, 2, 2}},
      {"4 frames: one skip", {{0, false, {1, 1}}, {4, false, {2, 2}}}, {1, 1, 0xFE, 1, 2, 2}},
      {"5 frames", {{0, false, {1, 1}}, {5, false, {2, 2}}}, {1, 1, 0xFE, 1, 0xFF, 2, 2}},
      {"1020 frames: the longest skip", {{0, false, {1, 1}}, {1020, false, {2, 2}}}, {1, 1, 0xFE, 0xFF, 2, 2}},
      {"1021 frames", {{0, false, {1, 1}}, {1021, false, {2, 2}}}, {1, 1, 0xFE, 0xFF, 0xFF, 2, 2}},
      {"2047 frames", {{0, false, {1, 1}}, {2047, false, {2, 2}}},
       {1, 1, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 1, 0xFF, 0xFF, 0xFF, 2, 2}},
      {"frames left without writes join the run", {{0, false, {8, 1}}, {1, false, {8, 1}}, {3, false, {8, 1}},
       {4, false, {8, 2}}}, {8, 1, 0xFE, 1, 8, 2}},
      {"frames left without writes at the end are kept", {{0, false, {8, 1}}, {1, false, {8, 1}}, {2, false, {}}},
       {8, 1, 0xFF, 0xFF}},
      {"a list that starts later than frame 0", {{5, false, {1, 1}}, {6, false, {2, 2}}}, {1, 1, 0xFF, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_stream(c.frames), c.stream) << c.what;
}

TEST(CompactEncoders, ChipsReturnToTheLoopFrameOfEither) {
  struct Case {
    const char* what;
    std::array<Frames, 2> chips;
    std::array<Bytes, 2> streams;
  };
  const Case cases[] = {
      {"the loop on chip 0: chip 1 keeps its first writes after it",
       {{{{0, false, {0, 1}}, {2, true, {0, 1}}}, {{0, false, {8, 5}}, {4, false, {8, 5, 9, 1}}}}},
       {{{0, 1, 0xFF, 0xFF, 14, 0, 0, 1}, {8, 5, 0xFE, 1, 8, 5, 9, 1}}}},
      {"chip 1's frame at the loop drops nothing",
       {{{{0, false, {0, 1}}, {2, true, {0, 1}}}, {{0, false, {8, 5}}, {2, false, {8, 5, 9, 1}}}}},
       {{{0, 1, 0xFF, 0xFF, 14, 0, 0, 1}, {8, 5, 0xFF, 0xFF, 8, 5, 9, 1}}}},
      {"the loop on chip 1, none of chip 0's frames there",
       {{{{0, false, {0, 1}}, {3, false, {0, 1, 2, 2}}}, {{0, false, {8, 5}}, {2, true, {}}}}},
       {{{0, 1, 0xFF, 0xFF, 0xFF, 0, 1, 2, 2}, {8, 5, 0xFF, 0xFF, 14, 0}}}},
      {"the loop on chip 1 at a frame chip 0 has too",
       {{{{0, false, {0, 1}}, {2, false, {0, 1, 2, 2}}}, {{0, false, {8, 5}}, {2, true, {8, 5}}}}},
       {{{0, 1, 0xFF, 0xFF, 0, 1, 2, 2}, {8, 5, 0xFF, 0xFF, 14, 0, 8, 5}}}},
      {"no frame after the loop: nothing to restate",
       {{{{0, false, {0, 1}}, {2, true, {0, 1}}}, {{0, false, {8, 5}}, {1, false, {8, 5}}}}},
       {{{0, 1, 0xFF, 0xFF, 14, 0, 0, 1}, {8, 5, 0xFF}}}},
      {"the loop before a chip's first frame", {{{{0, true, {0, 1}}}, {{3, false, {8, 5}}}}},
       {{{14, 0, 0, 1}, {8, 5}}}},
  };
  for (const Case& c : cases) {
    const Encoded compact = encoded<CompactEncoders>(c.chips);
    for (std::size_t chip = 0; chip < 2; ++chip) EXPECT_EQ(stream_of(compact.files[chip]), c.streams[chip]) << c.what;
  }
}

TEST(CompactEncoder, WritesAddedToTheFrameHeldAreEncodedWithIt) {
  ByteArraySink sink;
  CompactEncoder encoder(sink);
  encoder.add_frame(PaddedRecord({0, false, {0, 1, 8, 15}}).record);
  encoder.add_frame(PaddedRecord({1, false, {0, 2}}).record);
  encoder.add_writes(Bytes{9, 7});
  encoder.add_writes(Bytes{8, 15, 0, 1});
  encoder.finish();
  EXPECT_EQ(sink.bytes(), (Bytes{0, 1, 8, 15, 0xFF, 9, 7}));
  EXPECT_EQ(encoder.plain_bytes(), 4u + 1u + 2u + 2u + 4u);
  EXPECT_EQ(encoder.written_bytes(), sink.bytes().size());
}

// The loop frame keeps a write of each register it writes: also of one whose
// write, the value held, was dropped before more writes came.
TEST(CompactEncoder, WritesAddedToTheLoopFrameKeepItsEarlierRegisters) {
  ByteArraySink sink;
  CompactEncoder encoder(sink);
  encoder.add_frame(PaddedRecord({0, false, {8, 15}}).record);
  encoder.add_frame(PaddedRecord({1, true, {8, 15}}).record);
  encoder.add_writes(Bytes{0, 5});
  encoder.add_frame(PaddedRecord({2, false, {8, 15}}).record);
  encoder.finish();
  EXPECT_EQ(sink.bytes(), (Bytes{8, 15, 0xFF, 14, 0, 8, 15, 0, 5, 0xFF}));
}

TEST(CompactStream, PlaysAsThePlainStreamInFewerBytes) {
  struct Case {
    const char* what;
    std::array<Frames, 2> chips;
    bool two_chips;
  };
  Frames twice = driven(12, 4);
  twice[5].writes.insert(twice[5].writes.end(), {0, 90, 8, 12, 0, 60, 8, 15});
  Frames restarts = driven(10, 3);
  for (Frame& f : restarts) f.writes.insert(f.writes.end(), {8, 0x10, 11, 40, 13, 10});
  // The loop frame writes R0 back to the value it had before; the end changes it.
  Frames back = driven(10, 3);
  back[9].writes[1] = 30;
  const Case cases[] = {
      {"redundant writes: a driver writing every register", {driven(12), {}}, false},
      {"two writes to one register in a frame", {twice, {}}, false},
      {"R13 rewritten with the same value", {restarts, {}}, false},
      {"a loop frame whose registers differ from the end's", {back, {}}, false},
      {"3 silent frames", {silence_of(3), {}}, false},
      {"4 silent frames", {silence_of(4), {}}, false},
      {"5 silent frames", {silence_of(5), {}}, false},
      {"1020 silent frames", {silence_of(1020), {}}, false},
      {"1021 silent frames", {silence_of(1021), {}}, false},
      {"two chips", {driven(12, 5), silence_of(9)}, true},
  };
  for (const Case& c : cases) {
    const auto plain_files = encoded<StreamEncoders>(c.chips).files;
    const Encoded compact = encoded<CompactEncoders>(c.chips);
    const auto& compact_files = compact.files;
    EXPECT_EQ(sound_of(compact_files, c.two_chips), sound_of(plain_files, c.two_chips)) << c.what;
    for (std::size_t chip = 0; chip < 2; ++chip) {
      EXPECT_EQ(counted_frames(compact_files[chip]), counted_frames(plain_files[chip])) << c.what << chip;
      EXPECT_EQ(compact.plain_bytes[chip] + psg::kPreamble.size(), plain_files[chip].size()) << c.what;
      EXPECT_EQ(compact.written_bytes[chip] + psg::kPreamble.size(), compact_files[chip].size()) << c.what;
    }
    EXPECT_LT(compact_files[0].size(), plain_files[0].size()) << c.what;
  }
}

// The song and then two passes of its loop, as our player plays it, 16-bit
// stereo: a frame is 882 samples at 50 Hz and 44100 Hz.
std::vector<std::int16_t> played_with_loop_passes(const std::array<Bytes, 2>& files, bool two_chips) {
  std::vector<player::PsgSong> songs{player::read_psg(files[0])};
  if (two_chips) songs.push_back(player::read_psg(files[1]));
  player::Renderer renderer(songs, {});
  const std::size_t frames = renderer.frame_count();
  const auto loop = static_cast<std::size_t>(std::max(renderer.loop_frame(), 0));
  std::vector<std::int16_t> samples(2 * 882 * (frames + 2 * (frames - loop)));
  samples.resize(2 * renderer.render(samples));
  return samples;
}

// Registers at the song's end that differ from those at the loop frame: each
// pass of the loop plays as the plain stream's, which carries the end's
// values into it as a VGM player playing the log does. A stream that wrote
// the first pass's values again at the loop frame would play otherwise.
TEST(CompactStream, EveryLoopPassPlaysAsThePlainStream) {
  // R0 is 150 at the loop frame and 100 at the end; the loop frame does not write it.
  const Frames one{{0, false, {0, 200, 7, 0x3E, 8, 15}}, {1, false, {0, 150}}, {2, true, {8, 14}},
                   {3, false, {8, 13}}, {4, false, {0, 100}}, {5, false, {8, 12}}};
  Frames one_restating = one;
  one_restating[2].writes.insert(one_restating[2].writes.end(), {0, 150});
  // A first chip whose loop frame writes all it changes, and a second that
  // returns to that frame: R2 and R9 at its end differ from there, and its
  // first write after the loop rewrites the value R2 held on the first pass.
  const Frames exact{{0, false, {0, 200, 7, 0x3E, 8, 15}}, {1, false, {0, 150}}, {2, true, {0, 150, 8, 14}},
                     {3, false, {8, 13}}, {4, false, {0, 100}}, {5, false, {8, 12}}};
  const Frames other{{0, false, {2, 90, 7, 0x3D, 9, 15}}, {1, false, {2, 60}}, {3, false, {2, 60, 9, 12}},
                     {4, false, {2, 30}}};
  const Frames other_restating{{0, false, {2, 90, 7, 0x3D, 9, 15}}, {1, false, {2, 60}},
                               {2, false, {2, 60, 7, 0x3D, 9, 15}}, {3, false, {2, 60, 9, 12}}, {4, false, {2, 30}}};
  struct Case {
    const char* what;
    std::array<Frames, 2> chips;
    std::array<Frames, 2> restating;  // the first pass's values written again at the loop frame
    bool two_chips;
  };
  const Case cases[] = {{"one chip", {one, {}}, {one_restating, {}}, false},
                        {"the second chip, at the first chip's loop frame", {exact, other}, {exact, other_restating}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto compact = played_with_loop_passes(encoded<CompactEncoders>(c.chips).files, c.two_chips);
    EXPECT_EQ(compact.size(), 2U * 882 * (6 + 2 * 4));
    EXPECT_TRUE(compact == played_with_loop_passes(encoded<StreamEncoders>(c.chips).files, c.two_chips))
        << "the compact stream plays otherwise than the plain one";
    EXPECT_FALSE(compact == played_with_loop_passes(encoded<StreamEncoders>(c.restating).files, c.two_chips))
        << "the song does not tell a stream that restates the loop frame's registers";
  }
}

// A log whose driver writes every register each frame: a falling tone, 30
// frames of silence, the tone again, looping from frame 10; on both chips of
// a dual log, or through a YM2203's SSG.
Bytes driven_log(bool dual, bool ssg) {
  VgmBuilder vgm;
  if (ssg) vgm.opn(0x44, 3993600);
  if (dual) vgm.dual();
  for (int i = 0; i < 60; ++i) {
    if (i == 10) vgm.loop_here();
    Bytes writes = all_registers(i);
    if (i >= 20 && i < 50) writes[17] = 0;  // R8: volume 0
    for (std::size_t w = 0; w < writes.size(); w += 2) {
      if (ssg) vgm.opn_write(0x55, writes[w], writes[w + 1]);
      if (!ssg) vgm.write(writes[w], writes[w + 1]);
      if (dual) vgm.write(static_cast<std::uint8_t>(writes[w] | 0x80), writes[w + 1]);
    }
    vgm.wait_50th();
  }
  return vgm.end().build();
}

// The compact files of a log the state holds, its frame period estimated:
// the slicing walk its options ask for, through the retuning when periods
// may change.
std::array<Bytes, 2> compact_files_of(const ConversionState& state) {
  std::array<ByteArraySink, 2> sinks;
  for (ByteArraySink& sink : sinks) put_preamble(sink);
  CompactEncoders encoders(sinks[0], sinks[1]);
  slice_retuned_into(state, encoders);
  encoders.finish();
  return {sinks[0].take(), sinks[1].take()};
}

TEST(CompactStream, EveryWalkAndOptionPlaysAsThePlainOne) {
  struct Case {
    const char* what;
    bool dual;
    bool ssg;
    ConversionOptions options;
  };
  const Case cases[] = {
      {"frames cut at the estimate", false, false, {}},
      {"the log's time kept", false, false, {.mode = SlicingMode::keep_time}},
      {"a rate asked for", false, false, {.frame_rate = 60.0}},
      {"retuned to another clock", false, false, {.target_clock = 2000000}},
      {"an OPN's SSG", false, true, {.ssg = true}},
      {"two chips", true, false, {}},
      {"two chips, the log's time kept", true, false, {.mode = SlicingMode::keep_time}},
  };
  for (const Case& c : cases) {
    ConversionState state;
    const InMemoryRun plain = run_in_memory(state, driven_log(c.dual, c.ssg), c.options);
    ASSERT_EQ(plain.files.size(), c.dual ? 2u : 1u) << c.what;
    const std::array<Bytes, 2> compact = compact_files_of(state);
    const std::array<Bytes, 2> plain_files{plain.files[0].bytes, c.dual ? plain.files[1].bytes : Bytes{}};
    EXPECT_EQ(sound_of(compact, c.dual), sound_of(plain_files, c.dual)) << c.what;
    for (std::size_t chip = 0; chip < plain.files.size(); ++chip) {
      EXPECT_EQ(counted_frames(compact[chip]), counted_frames(plain_files[chip])) << c.what;
      EXPECT_LT(compact[chip].size() * 3, plain_files[chip].size()) << c.what;
    }
  }
}

}  // namespace
