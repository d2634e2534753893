// Compressed input: gzip members inflated into the input bytes, no further
// than the VGM header asks, and every way a gzip stream can be broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures.h"
#include "gzip.h"
#include "io/gzip_input.h"
#include "io/input_file.h"
#include "loaded_input.h"
#include "vgm_builder.h"

namespace {

// A two-chip song of a few kB, its EOF offset right unless eof_slack moves it on.
Bytes song(int frames = 300, std::uint32_t eof_slack = 0) {
  VgmBuilder vgm;
  vgm.dual();
  for (int i = 0; i < frames; ++i) {
    vgm.write(static_cast<std::uint8_t>(i % 14), static_cast<std::uint8_t>(i * 7));
    vgm.write(0x88, static_cast<std::uint8_t>(i));
    vgm.wait_50th();
  }
  Bytes file = vgm.end().build();
  const auto eof = static_cast<std::uint32_t>(file.size() - 4 + eof_slack);
  for (std::size_t i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(eof >> (8 * i));
  return file;
}

Bytes first(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

Loaded inflate(const Bytes& gzip_bytes, std::uint64_t largest = kLargestInflatedVgm) {
  return load_into({}, [&](InputBytes& out) { return inflate_gzip(gzip_bytes, out, largest); });
}

Bytes with_byte(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

TEST(GzipInput, InflatesWholeStreams) {
  const Bytes vgm = song();
  const Bytes open_ended = song(300, 64);  // EOF past the data: the stream's end is read
  struct Case {
    const char* what;
    Bytes gzip;
    Bytes expected;
    bool trailing_garbage;
  };
  const Case cases[] = {
      {"one member", gzip(vgm), vgm, false},
      {"stored, no compression", gzip(vgm, 0), vgm, false},
      {"two members", concat(gzip(first(vgm, 1000)), gzip(Bytes(vgm.begin() + 1000, vgm.end()))), vgm, false},
      {"the header split over three members, one empty",
       concat(concat(gzip(first(vgm, 3)), gzip({})), gzip(Bytes(vgm.begin() + 3, vgm.end()))), vgm, false},
      {"garbage after the last member is left alone", concat(gzip(open_ended), {'j', 'u', 'n', 'k'}), open_ended, true},
      {"zeros after the last member", concat(gzip(open_ended), Bytes(512, 0)), open_ended, true},
      {"half a magic after the last member", concat(gzip(open_ended), {0x1F}), open_ended, true},
      {"garbage after a member that ends at the limit", concat(gzip(vgm), {'j', 'u', 'n', 'k'}), vgm, true},
      {"a member after the limit is not even begun", concat(gzip(vgm), {0x1F, 0x8B, 0x07, 0xFF}), vgm, false},
      {"garbage after a member that the limit cuts is never read",
       concat(gzip(concat(vgm, Bytes(100, 7))), {'j', 'u', 'n', 'k'}), vgm, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded inflated = inflate(c.gzip);
    EXPECT_EQ(inflated.result.status, LoadStatus::loaded);
    EXPECT_EQ(inflated.result.trailing_garbage, c.trailing_garbage);
    EXPECT_EQ(inflated.bytes, c.expected);
  }
}

TEST(GzipInput, StopsAtTheEndTheHeaderGives) {
  Bytes short_eof = song();
  short_eof[4] = 0xFC;  // EOF offset 0x1FC: 0x200 bytes
  short_eof[5] = 0x01;
  Bytes tiny_eof = song();
  std::fill(tiny_eof.begin() + 4, tiny_eof.begin() + 8, 0);
  const Bytes text(5000, 'x');
  struct Case {
    const char* what;
    Bytes inflated;
    std::size_t kept;
  };
  const Case cases[] = {
      {"EOF offset 0x1FC keeps 0x200 bytes", short_eof, 0x200},
      {"EOF offset 0 still keeps the header's 0x78 bytes", tiny_eof, 0x78},
      {"output that is not VGM stops at 0x78 bytes", text, 0x78},
      {"a stream shorter than its header is kept whole", first(song(), 20), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Garbage after the member: had the inflater read on, it would have said so.
    const Loaded inflated = inflate(concat(gzip(c.inflated), {'j', 'u', 'n', 'k'}));
    EXPECT_EQ(inflated.result.status, LoadStatus::loaded);
    EXPECT_EQ(inflated.bytes, first(c.inflated, c.kept));
  }
}

TEST(GzipInput, ReportsBrokenStreams) {
  const Bytes vgm = song();
  const Bytes packed = gzip(vgm);
  const std::size_t crc = packed.size() - 8;
  const std::size_t isize = packed.size() - 4;
  const Bytes bad_block_type{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes gzip;
    LoadStatus status;
  };
  const Case cases[] = {
      {"nothing at all", {}, LoadStatus::gzip_truncated},
      {"the magic alone", {0x1F, 0x8B}, LoadStatus::gzip_truncated},
      {"cut in the deflate data", first(packed, packed.size() / 2), LoadStatus::gzip_truncated},
      {"cut in the second member", concat(gzip(song(300, 64)), first(packed, 30)), LoadStatus::gzip_truncated},
      {"a CRC byte changed", with_byte(packed, crc, static_cast<std::uint8_t>(packed[crc] ^ 1)),
       LoadStatus::gzip_wrong_crc},
      {"the length changed", with_byte(packed, isize, static_cast<std::uint8_t>(packed[isize] + 1)),
       LoadStatus::gzip_wrong_length},
      {"not gzip at all", vgm, LoadStatus::gzip_bad_header},
      {"compression method 7", with_byte(packed, 2, 7), LoadStatus::gzip_bad_header},
      {"reserved flag bits set", with_byte(packed, 3, 0xE0), LoadStatus::gzip_bad_header},
      {"a second member with a bad header", concat(gzip(song(300, 64)), {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3}),
       LoadStatus::gzip_bad_header},
      {"deflate block type 3", bad_block_type, LoadStatus::gzip_corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded inflated = inflate(c.gzip);
    EXPECT_EQ(inflated.result.status, c.status);
    EXPECT_TRUE(inflated.bytes.empty());
  }
}

TEST(GzipInput, EveryCutBeforeTheLastByteIsOutIsTruncated) {
  const Bytes vgm = song(300, 64);  // the limit lies past the data: only the stream's end ends it
  const Bytes packed = gzip(vgm);
  for (std::size_t length = 0; length < packed.size(); ++length) {
    EXPECT_EQ(inflate(first(packed, length)).result.status, LoadStatus::gzip_truncated) << length;
  }
  // With the limit at the data's end, a stream cut in its trailer has given
  // every byte the header asks for, and is taken as it is.
  const Bytes exact = gzip(song());
  EXPECT_EQ(inflate(first(exact, exact.size() - 3)).bytes, song());
}

TEST(GzipInput, AnyPieceSizeGivesTheSameBytes) {
  const Bytes vgm = song(300, 64);
  const Bytes stream = concat(concat(gzip(first(vgm, 5)), gzip(Bytes(vgm.begin() + 5, vgm.end()))), {0x1F, 0x00});
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    InputBytes out;
    GzipInflater inflater(out, 0, 0);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      if (!inflater.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)))) break;
    }
    const LoadResult result = inflater.finish();
    EXPECT_EQ(result.status, LoadStatus::loaded) << piece;
    EXPECT_TRUE(result.trailing_garbage) << piece;
    EXPECT_EQ(bytes_of(out), vgm) << piece;
  }
}

// A VGM header whose EOF offset is 0xFFFFFFFF, then zero_bytes of zeros,
// deflated a block at a time: a stream of a few kB.
Bytes endless_zeros(std::size_t zero_bytes) {
  Bytes header = VgmBuilder().set_u32(0x04, 0xFFFFFFFF).build();
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  const Bytes zeros(64 << 10, 0);
  Bytes out(1 << 20);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = header.data();
  z.avail_in = static_cast<uInt>(header.size());
  deflate(&z, Z_NO_FLUSH);
  for (std::size_t left = zero_bytes; left > 0; left -= std::min(left, zeros.size())) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(std::min(left, zeros.size()));
    deflate(&z, left <= zeros.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(GzipInput, NeverInflatesPastTheLargestVgm) {
  static_assert(kLargestInflatedVgm == 0x100000000);  // 32-bit offsets: 4 GiB
  const std::uint64_t largest = 1 << 20;              // the same rule, at a size a test can hold
  const Bytes stream = endless_zeros(8 << 20);
  ASSERT_LT(stream.size(), 64U << 10);
  const Loaded inflated = inflate(stream, largest);
  EXPECT_EQ(inflated.result.status, LoadStatus::loaded);
  EXPECT_EQ(inflated.bytes.size(), largest);
  EXPECT_EQ(inflated.capacity, largest);
  EXPECT_TRUE(std::all_of(inflated.bytes.begin() + 0x80, inflated.bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

// A header that asks for 4 GiB, its stream inflating to the limit: memory at
// its peak is what was inflated, also when the trailer's size is wrong, as in
// a stream of several members. The limit stands in for 4 GiB.
TEST(GzipInput, MemoryAtItsPeakIsWhatIsInflated) {
  constexpr std::uint64_t kLimit = std::uint64_t{24} << 20;
  Bytes head = VgmBuilder().set_u32(0x04, 0xFFFFFFF0).build();
  head.resize(1 << 20, 0);
  Bytes zeros(std::size_t{8} << 20, 0);
  const Bytes one_member = gzip(concat(concat(head, zeros), concat(zeros, zeros)), 9);
  const Bytes members = concat(concat(gzip(head, 9), gzip(concat(zeros, zeros), 9)), concat(gzip(zeros, 9), gzip({1}, 9)));
  for (const Bytes* stream : {&one_member, &members}) {
    InputBytes out;
    InputMemory::reset_peak();
    const std::uint64_t before = InputMemory::peak();
    const LoadResult result = inflate_gzip(*stream, out, kLimit);
    EXPECT_EQ(result.status, LoadStatus::loaded);
    EXPECT_EQ(out.size(), kLimit);
    EXPECT_LE(InputMemory::peak() - before, kLimit + 64 * 1024);
  }
}

// VGM offsets are 32-bit: a larger plain file is refused before a byte is
// read (a sparse file, so that the test writes nothing).
TEST(InputFile, APlainFileOverFourGibIsRefusedUnread) {
  TempDir dir;
  write_file(dir / "huge.vgm", VgmBuilder().build());
  std::error_code error;
  std::filesystem::resize_file(dir / "huge.vgm", kLargestInputFile + 1, error);
  if (error) GTEST_SKIP() << "no sparse file of 4 GiB here: " << error.message();
  InputBytes bytes;
  EXPECT_EQ(load_input(bytes, (dir / "huge.vgm").string()).status, LoadStatus::too_large);
  EXPECT_TRUE(bytes.empty());
}

TEST(GzipInput, ACraftedTrailerCostsNoMoreThanTheStreamCouldHold) {

  // The header asks for 4 GiB and the trailer claims 4 GiB; the member holds 128 bytes.
  Bytes packed = gzip(VgmBuilder().set_u32(0x04, 0xFFFFFFFF).build());
  std::fill(packed.end() - 4, packed.end(), 0xFF);
  const Loaded inflated = inflate(packed);
  EXPECT_EQ(inflated.result.status, LoadStatus::gzip_wrong_length);
  EXPECT_LE(inflated.capacity, packed.size() * 1032);

  const std::uint8_t claims_4_gib[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(inflated_size_hint(claims_4_gib, 100), 103200U);
  const std::uint8_t claims_5000[4] = {0x88, 0x13, 0, 0};
  EXPECT_EQ(inflated_size_hint(claims_5000, 100), 5000U);
}

TEST(GzipInput, LoadsGzipFilesWhateverTheirName) {
  TempDir dir;
  const Bytes vgm = song(300, 64);
  // Two members of noise, each larger than a piece read from disk, behind a
  // header whose EOF offset covers them.
  std::mt19937 random(1);
  Bytes big = song();
  for (int i = 0; i < 600 << 10; ++i) big.push_back(static_cast<std::uint8_t>(random()));
  const auto eof = static_cast<std::uint32_t>(big.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) big[4 + i] = static_cast<std::uint8_t>(eof >> (8 * i));
  write_file(dir / "song.vgm", gzip(vgm));
  write_file(dir / "plain.vgz", vgm);
  write_file(dir / "big.vgz", concat(gzip(first(big, 300 << 10)), gzip(Bytes(big.begin() + (300 << 10), big.end()))));
  struct Case {
    const char* name;
    const Bytes& expected;
  };
  const Case cases[] = {{"song.vgm", vgm}, {"plain.vgz", vgm}, {"big.vgz", big}};
  for (const Case& c : cases) {
    InputBytes bytes;
    const LoadResult result = load_input(bytes, (dir / c.name).string());
    EXPECT_EQ(result.status, LoadStatus::loaded) << c.name;
    EXPECT_EQ(bytes_of(bytes), c.expected) << c.name;
  }
  InputBytes exact;
  load_input(exact, (dir / "song.vgm").string());
  // Reserved once, at the size its header announces, and never copied.
  const std::size_t announced = std::size_t{vgm[4]} + (std::size_t{vgm[5]} << 8U) + 4;
  ASSERT_GE(announced, vgm.size());
  EXPECT_EQ(exact.capacity(), announced);

  write_file(dir / "cut.vgz", first(gzip(vgm), 40));
  InputBytes cut;
  EXPECT_EQ(load_input(cut, (dir / "cut.vgz").string()).status, LoadStatus::gzip_truncated);
  EXPECT_TRUE(cut.empty());
}

}  // namespace
