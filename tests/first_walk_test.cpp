// The first walk: the intervals it counts by the tick rule, and the first
// tick it records for the walk that keeps time.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "estimate/first_walk.h"
#include "vgm_builder.h"

namespace {

IntervalHistogram histogram_of(const VgmBuilder& builder) {
  ConversionState state = loaded_state(builder.build());
  IntervalHistogram histogram;
  collect_intervals(state, histogram);
  return histogram;
}

TEST(CollectIntervals, CountsFrameClosingWaits) {
  struct Case {
    const char* what;
    VgmBuilder vgm;
    IntervalHistogram expected;
  };
  const Case cases[] = {
      {"writes and 0x63", VgmBuilder().write(7, 0x38).wait_50th().write(8, 15).wait_50th().end(), {{882, 2}}},
      {"0x62", VgmBuilder().wait_60th().wait_60th().wait_60th(), {{735, 3}}},
      {"109 joins the next wait", VgmBuilder().wait(109).wait(773), {{882, 1}}},
      {"110 stands alone", VgmBuilder().wait(110), {{110, 1}}},
      {"65535 joins the next wait",
       VgmBuilder().wait(65535).wait(65535).wait(65535).wait_50th(), {{3 * 65535 + 882, 1}}},
      {"a wait of 0 changes nothing", VgmBuilder().wait(0).wait_50th(), {{882, 1}}},
      {"short waits join the next interval", VgmBuilder().short_wait(16).short_wait(1).wait_60th(), {{752, 1}}},
      {"only short waits", VgmBuilder().short_wait(16).short_wait(16).short_wait(3), {}},
      {"pending samples at the end are dropped", VgmBuilder().wait_50th().wait(50).end(), {{882, 1}}},
      {"other chips' commands change nothing",
       VgmBuilder().bytes({0x51, 1, 2}).wait_50th().bytes({0x94, 0}).bytes({0xD2, 1, 2, 3}).wait_50th(),
       {{882, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(histogram_of(c.vgm), c.expected) << c.what;
}

TEST(CollectIntervals, KeepsWhatWasCountedBeforeAnUnknownOpcode) {
  ConversionState state = loaded_state(VgmBuilder().wait_50th().bytes({0x67}).wait_60th().build());
  IntervalHistogram histogram;
  const vgm::WalkStop stop = collect_intervals(state, histogram);
  EXPECT_EQ(histogram, (IntervalHistogram{{882, 1}}));
  EXPECT_EQ(stop.end, vgm::WalkEnd::unknown_opcode);
  EXPECT_EQ(stop.pos, 0x81U);
}

TEST(CollectIntervals, PendingSumWrapsAt32Bits) {
  // 65537 waits of 65535 samples make 2^32 - 1; with 882 more the interval wraps to 881.
  VgmBuilder builder;
  for (int i = 0; i < 65537; ++i) builder.wait(65535);
  builder.wait_50th();
  EXPECT_EQ(histogram_of(builder), (IntervalHistogram{{881, 1}}));
}

// The walk that keeps time lays its grid by the first tick, which the
// interval count records as it passes it, by the same rule and in 64 bits:
// its 32-bit sums wrap.
TEST(CollectIntervals, RecordsTheFirstTicksTime) {
  VgmBuilder wrapping;
  for (int i = 0; i < 65537; ++i) wrapping.wait(65535);
  struct Case {
    const char* what;
    VgmBuilder vgm;
    std::uint64_t first_tick;
  };
  const Case cases[] = {
      {"109 joins the next wait", VgmBuilder().short_wait(3).wait(109).wait(773).wait_50th(), 885},
      {"110 is a tick", VgmBuilder().wait(110).wait_50th(), 110},
      {"no tick", VgmBuilder().short_wait(16).wait(50).end(), 0},
      {"an unknown opcode before the tick", VgmBuilder().wait(50).bytes({0x67}).wait_50th(), 0},
      {"past 2^32 samples", wrapping.wait_50th(), 65537ULL * 65535 + 882},
  };
  for (const Case& c : cases) {
    ConversionState state = loaded_state(c.vgm.build());
    IntervalHistogram histogram;
    collect_intervals(state, histogram);
    EXPECT_EQ(state.first_tick, c.first_tick) << c.what;
  }
}

}  // namespace
