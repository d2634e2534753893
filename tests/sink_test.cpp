#include <gtest/gtest.h>

#include "fixtures.h"
#include "output/sink.h"

namespace {

TEST(OutputSink, KeepsEveryByteInOrderWhateverThePieceSizes) {
  // Pieces of every size up to 40 bytes, each in an allocation of its own
  // size (AddressSanitizer sees a read past one), then pieces and runs that
  // cross the 64 KiB buffer.
  ByteArraySink sink;
  Bytes expected;
  for (std::size_t size = 0; size <= 40; ++size) {
    Bytes piece(size);
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<std::uint8_t>(size * 7 + i);
    sink.put(piece);
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  const Bytes large(100000, 0x42);
  for (int round = 0; round < 3; ++round) {
    sink.put(large);
    sink.put_repeated(0xFF, 70000);
    sink.put_repeated(0xFF, 1);
    sink.put(Bytes{1, 2, 3});
    expected.insert(expected.end(), large.begin(), large.end());
    expected.insert(expected.end(), 70001, 0xFF);
    expected.insert(expected.end(), {1, 2, 3});
  }
  EXPECT_TRUE(sink.bytes() == expected);
  EXPECT_EQ(sink.bytes().size(), expected.size());
}

}  // namespace
