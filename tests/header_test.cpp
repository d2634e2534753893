/*
 * Checks how read_header turns raw header bytes into positions and a chip mode. One test patches a
 * single 32-bit field of a built file per table row; the other feeds it files it must refuse, then
 * the shortest it accepts.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "vgm_builder.h"

namespace {

struct HeaderCase {
  const char* what;
  std::uint32_t offset;  // header field overwritten
  std::uint32_t value;
  // Absolute file positions: the stored offset plus the field's own position, so 0x0C at 0x34
  // gives 0x40.
  std::uint32_t data_pos, end_pos, loop_pos;
  bool dual;
};

// The builder's file is 0x80 bytes of header and no data: EOF offset 0x7C.
const HeaderCase kHeaderCases[] = {
    {"defaults: 1.51, data after header", 0x08, 0x151, 0x80, 0x80, 0, false},
    {"1.01 ignores the data offset field", 0x08, 0x101, 0x40, 0x80, 0, false},
    {"1.50 with data offset 0x0C", 0x34, 0x0C, 0x40, 0x80, 0, false},
    {"exactly 1.50 reads the data offset (0x4C)", 0x08, 0x150, 0x80, 0x80, 0, false},
    {"1.49 does not", 0x08, 0x149, 0x40, 0x80, 0, false},
    {"data offset 0 points at the field itself", 0x34, 0, 0x34, 0x80, 0, false},
    {"loop offset counts from 0x1C", 0x1C, 0x100, 0x80, 0x80, 0x11C, false},
    {"EOF offset sums wrap at 32 bits", 0x04, 0xFFFFFFFF, 0x80, 3, 0, false},
    {"bit 30 of the clock selects two chips", 0x74, 1U << 30, 0x80, 0x80, 0, true},
    {"bit 31 of the clock is not used", 0x74, 1U << 31, 0x80, 0x80, 0, false},
};

TEST(ReadHeader, DecodesPositionsAndChipMode) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.what);
    ConversionState state = loaded_state(VgmBuilder().set_u32(c.offset, c.value).build());
    ASSERT_TRUE(read_header(state));
    EXPECT_EQ(state.data_pos, c.data_pos);
    EXPECT_EQ(state.end_pos, c.end_pos);
    EXPECT_EQ(state.loop_pos, c.loop_pos);
    EXPECT_EQ(state.dual, c.dual);
    // The header is a view into file_bytes, not a copy, so reallocating file_bytes would leave it
    // dangling.
    EXPECT_EQ(state.header.data(), state.file_bytes.data());
  }
}

TEST(ReadHeader, RejectsWrongMagicAndShortFiles) {
  const Bytes good = VgmBuilder().build();
  Bytes not_space = good;
  not_space[3] = '!';
  Bytes compressed = good;
  compressed[0] = 0x1F;
  // The clock field at 0x74 ends at 0x77, so 0x78 bytes are the least that hold it.
  const Bytes short_by_one(good.begin(), good.begin() + 0x77);
  for (const Bytes& file : {not_space, compressed, short_by_one, Bytes{}}) {
    ConversionState state = loaded_state(file);
    EXPECT_FALSE(read_header(state));
    EXPECT_EQ(state.end_pos, 0U);
    EXPECT_EQ(state.data_pos, 0U);
  }
  ConversionState exact;
  // The EOF field still gives 0x80, past these 0x78 bytes, and the header is accepted all the
  // same.
  exact.file_bytes.assign(good.begin(), good.begin() + 0x78);
  EXPECT_TRUE(read_header(exact));
}

}  // namespace
