#include <gtest/gtest.h>

#include "fixtures.h"
#include "psg/encoder.h"

namespace {

struct Frame {
  std::int32_t frame;
  bool loop;
  Bytes writes;
};

FrameList list_of(const std::vector<Frame>& frames) {
  FrameList list;
  for (const Frame& f : frames) {
    for (std::size_t i = 0; i < f.writes.size(); i += 2) list.append_write(f.writes[i], f.writes[i + 1]);
    list.close_frame(f.frame, f.loop);
  }
  return list;
}

Bytes encode(const std::vector<Frame>& chip0) {
  ConversionState state;
  state.chip_frames = {list_of(chip0)};  // one list only: the encoder adds the second
  encode_streams(state);
  EXPECT_EQ(state.chip_streams.size(), 2U);
  EXPECT_TRUE(state.chip_streams[1].empty());
  return state.chip_streams[0];
}

TEST(EncodeStreams, SeparatesFramesAndMarksTheLoop) {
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
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.frames), c.stream) << c.what;
}

TEST(EncodeStreams, EncodesBothChipsAndDropsExtraLists) {
  ConversionState state;
  state.chip_frames = {list_of({{0, false, {1, 1}}}), list_of({{0, false, {2, 2}}, {1, false, {3, 3}}}),
                       list_of({{0, false, {9, 9}}})};
  encode_streams(state);
  ASSERT_EQ(state.chip_streams.size(), 2U);
  EXPECT_EQ(state.chip_streams[0], (Bytes{1, 1}));
  EXPECT_EQ(state.chip_streams[1], (Bytes{2, 2, 0xFF, 3, 3}));
}

}  // namespace
