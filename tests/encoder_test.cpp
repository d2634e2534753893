#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"
#include "psg/encoder.h"
#include "vgm_builder.h"

namespace {

struct Frame {
  std::int32_t frame;
  bool loop;
  Bytes writes;
};

// A record as the slicer hands it over: its writes may be read ahead up to
// kFrameReadAhead bytes. The padding is 0xEE, so that a byte read ahead and
// written out would show in the stream.
struct PaddedRecord {
  Bytes storage;
  FrameRecord record;
  PaddedRecord(std::int32_t frame, bool loop, const Bytes& writes) : storage(writes) {
    storage.resize(std::max(writes.size(), kFrameReadAhead), 0xEE);
    record = {frame, loop, std::span<const std::uint8_t>(storage).first(writes.size())};
  }
};

Bytes encode(const std::vector<Frame>& frames) {
  ByteArraySink sink;
  StreamEncoder encoder(sink);
  for (const Frame& f : frames) encoder.add_frame(PaddedRecord(f.frame, f.loop, f.writes).record);
  return sink.bytes();
}

TEST(StreamEncoder, SeparatesFramesAndMarksTheLoop) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    Bytes stream;
  };
  const Case cases[] = {
      {"no frames", {}, {}},
      {"consecutive frames", {{0, false, {7, 0x38, 8, 0x0F}}, {1, false, {8, 0x0E}}},
       {7, 0x38, 8, 0x0F, 0xFF, 8, 0x0E}},
      {"loop marker in front of the loop frame's writes", {{0, false, {7, 0x38, 8, 0x0F}}, {1, true, {8, 0x0E}}},
       {7, 0x38, 8, 0x0F, 0xFF, 0x0E, 0x00, 8, 0x0E}},
      {"a gap of three frames", {{0, false, {1, 1}}, {3, false, {2, 2}}}, {1, 1, 0xFF, 0xFF, 0xFF, 2, 2}},
      {"an empty frame adds only its separators", {{0, false, {}}, {2, false, {}}, {3, false, {5, 5}}},
       {0xFF, 0xFF, 0xFF, 5, 5}},
      {"a lone empty frame gives nothing", {{0, false, {}}}, {}},
      {"a loop on an empty last frame", {{0, false, {1, 1}}, {1, true, {}}}, {1, 1, 0xFF, 0x0E, 0x00}},
      {"a list that starts later than frame 0", {{5, false, {1, 1}}, {6, false, {2, 2}}}, {1, 1, 0xFF, 2, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.frames), c.stream) << c.what;
}

TEST(StreamEncoder, LongRunsAndLargeFramesCrossTheSinkBuffer) {
  // Gaps and writes larger than the sink's buffer, and pieces of either size
  // around its edge: the stream comes out whole and in order.
  const Bytes big(200000, 0x07);
  ByteArraySink sink;
  StreamEncoder encoder(sink);
  encoder.add_frame(PaddedRecord(0, false, {1, 1}).record);
  encoder.add_frame(PaddedRecord(150001, false, big).record);
  encoder.add_writes(Bytes{2, 2});
  encoder.add_frame(PaddedRecord(150003, true, Bytes(65535, 3)).record);
  Bytes expected{1, 1};
  expected.insert(expected.end(), 150001, 0xFF);
  expected.insert(expected.end(), big.begin(), big.end());
  expected.insert(expected.end(), {2, 2, 0xFF, 0xFF, 0x0E, 0x00});
  expected.insert(expected.end(), 65535, 3);
  EXPECT_TRUE(sink.bytes() == expected);
}

TEST(StreamEncoder, ManyShortFramesCrossTheSinkBuffer) {
  // Frames of 0 to 34 bytes, most one frame after the other, some after a gap:
  // short frames go into the sink in place, the rest through the general path,
  // and the buffer fills and drains many times on the way.
  ByteArraySink sink;
  StreamEncoder encoder(sink);
  Bytes expected;
  std::int32_t frame = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t gap = i == 0 ? 0 : (i % 7 == 0 ? 3 : 1);
    frame += gap;
    const Bytes writes(static_cast<std::size_t>(i % 18) * 2, static_cast<std::uint8_t>(i));
    expected.insert(expected.end(), static_cast<std::size_t>(gap), 0xFF);
    expected.insert(expected.end(), writes.begin(), writes.end());
    encoder.add_frame(PaddedRecord(frame, false, writes).record);
  }
  EXPECT_TRUE(sink.bytes() == expected);
}

TEST(EncodeStreams, SlicesAndEncodesBothChips) {
  ConversionState state = loaded_state(
      VgmBuilder().write(7, 0x38).write(0x88, 15).wait_50th().loop_here().write(8, 14).wait(1764).write(0x88, 1).wait_50th().build());
  state.frame_period = 882.0;
  ByteArraySink chip0;
  ByteArraySink chip1;
  EXPECT_EQ(encode_streams(state, chip0, chip1).status(), 0);
  EXPECT_EQ(chip0.bytes(), (Bytes{7, 0x38, 0xFF, 0x0E, 0x00, 8, 14}));
  EXPECT_EQ(chip1.bytes(), (Bytes{8, 15, 0xFF, 0xFF, 0xFF, 8, 1}));
}

}  // namespace
