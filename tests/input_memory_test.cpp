// An input file in memory, as the web page loads it: gzip by its magic
// bytes, whatever the name, with the limits of a file read from disk.
#include <gtest/gtest.h>

#include <cerrno>

#include "fixtures.h"
#include "gzip.h"
#include "io/input_memory.h"
#include "loaded_input.h"
#include "vgm_builder.h"

namespace {

Bytes small_song() {
  VgmBuilder vgm;
  for (int i = 0; i < 40; ++i) {
    vgm.write(static_cast<std::uint8_t>(i % 14), static_cast<std::uint8_t>(i));
    vgm.wait_50th();
  }
  return vgm.end().build();
}

Loaded load(const Bytes& file, std::uint64_t largest = kLargestInflatedVgm) {
  // {1, 2, 3}: whatever was there before goes.
  return load_into({1, 2, 3}, [&](InputBytes& out) { return load_input_bytes(file, out, largest); });
}

TEST(InputMemory, LoadsByTheFirstBytesNotTheName) {
  const Bytes vgm = small_song();
  const std::size_t half = vgm.size() / 2;
  const Bytes first_half(vgm.begin(), vgm.begin() + static_cast<std::ptrdiff_t>(half));
  const Bytes second_half(vgm.begin() + static_cast<std::ptrdiff_t>(half), vgm.end());
  struct Case {
    const char* what;
    Bytes file;
    Bytes expected;
    bool gzip;
  };
  const Case cases[] = {
      {"plain, copied as it is", vgm, vgm, false},
      {"one gzip member", gzip(vgm), vgm, true},
      {"two members in a row", concat(gzip(first_half), gzip(second_half)), vgm, true},
      {"not VGM: copied, for the header check to reject", Bytes{'n', 'o', 't', 'e'}, Bytes{'n', 'o', 't', 'e'}, false},
      {"one byte of the magic only", Bytes{0x1F}, Bytes{0x1F}, false},
      {"empty", Bytes{}, Bytes{}, false},
  };
  for (const Case& c : cases) {
    const Loaded loaded = load(c.file);
    EXPECT_EQ(loaded.result.status, LoadStatus::loaded) << c.what;
    EXPECT_EQ(loaded.result.gzip, c.gzip) << c.what;
    EXPECT_EQ(loaded.bytes, c.expected) << c.what;
  }
}

TEST(InputMemory, FailsAsTheFileLoaderDoes) {
  const Bytes vgm = small_song();
  Bytes truncated = gzip(vgm);
  truncated.resize(truncated.size() / 2);
  const Loaded broken = load(truncated);
  EXPECT_EQ(broken.result.status, LoadStatus::gzip_truncated);
  EXPECT_TRUE(broken.result.gzip);
  EXPECT_TRUE(broken.bytes.empty());

  const Loaded too_large = load(vgm, vgm.size() - 1);
  EXPECT_EQ(too_large.result.status, LoadStatus::too_large);
  EXPECT_TRUE(too_large.bytes.empty());
  EXPECT_EQ(load(vgm, vgm.size()).bytes, vgm);  // the limit itself is allowed
}

TEST(InputMemory, GzipStopsAtTheLimit) {
  // The head says the file runs on for 4 GiB: only the limit is inflated.
  Bytes endless = small_song();
  for (std::size_t i = 4; i < 8; ++i) endless[i] = 0xFF;
  const Loaded loaded = load(gzip(endless), 0x100);
  EXPECT_EQ(loaded.result.status, LoadStatus::loaded);
  EXPECT_EQ(loaded.bytes, Bytes(endless.begin(), endless.begin() + 0x100));
}

}  // namespace
