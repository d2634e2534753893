#include "io/gzip_input.h"

#define ZLIB_CONST  // next_in points at const bytes
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr std::array<std::uint8_t, 2> kGzipMagic{0x1F, 0x8B};
constexpr std::array<std::uint8_t, 4> kVgmMagic{'V', 'g', 'm', ' '};
// "Vgm " and the EOF offset: the output the limit is worked out from.
constexpr std::uint64_t kHeadBytes = 8;
constexpr std::size_t kEofOffsetField = 4;  // counted from 0x04
constexpr std::uint64_t kVgmHeaderBytes = 0x78;
// Deflate's densest code spends at least 2 bits (a length code and a distance
// code) on a match of 258 bytes: 1032 output bytes per compressed byte.
constexpr std::uint64_t kLargestRatio = 1032;
// The first allocation without a hint, and the least a buffer grows by.
constexpr std::uint64_t kSmallestGrowth = std::uint64_t{64} << 10;
// windowBits for inflateInit2: the largest window, gzip wrapper only.
constexpr int kGzipWrapper = 16 + MAX_WBITS;

std::uint32_t read_le32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
         static_cast<std::uint32_t>(bytes[2]) << 16U | static_cast<std::uint32_t>(bytes[3]) << 24U;
}

// The output a stream that begins with head needs.
std::uint64_t output_limit(std::span<const std::uint8_t> head, std::uint64_t largest) {
  if (!std::equal(kVgmMagic.begin(), kVgmMagic.end(), head.begin())) return std::min(kVgmHeaderBytes, largest);
  const std::uint64_t end = std::uint64_t{read_le32(head.subspan(kEofOffsetField))} + kEofOffsetField;
  return std::min(std::max(end, kVgmHeaderBytes), largest);
}

// Deflate's densest ratio applied to a compressed size; no bound when it is unknown (0).
std::uint64_t most_inflated(std::uint64_t compressed_size) {
  if (compressed_size == 0 || compressed_size > UINT64_MAX / kLargestRatio) return UINT64_MAX;
  return compressed_size * kLargestRatio;
}

uInt clamped(std::uint64_t size) { return static_cast<uInt>(std::min<std::uint64_t>(size, UINT_MAX)); }

// zlib tells a failed check only by its message.
LoadStatus data_error_status(const z_stream& z, const gz_header& header) {
  if (header.done != 1) return LoadStatus::gzip_bad_header;
  if (z.msg != nullptr && std::strcmp(z.msg, "incorrect data check") == 0) return LoadStatus::gzip_wrong_crc;
  if (z.msg != nullptr && std::strcmp(z.msg, "incorrect length check") == 0) return LoadStatus::gzip_wrong_length;
  return LoadStatus::gzip_corrupt;
}

}  // namespace

bool starts_gzip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kGzipMagic.size() && std::equal(kGzipMagic.begin(), kGzipMagic.end(), bytes.begin());
}

std::uint64_t inflated_size_hint(std::span<const std::uint8_t, 4> isize_field, std::uint64_t compressed_size) {
  return std::min<std::uint64_t>(read_le32(isize_field), most_inflated(compressed_size));
}

class GzipInflater::Stream {
 public:
  Stream(InputBytes& out, std::uint64_t compressed_size, std::uint64_t size_hint, std::uint64_t largest)
      : out_(out),
        most_inflated_(most_inflated(compressed_size)),
        size_hint_(size_hint),
        largest_(largest),
        limit_(std::min(kHeadBytes, largest)) {
    out_.clear();  // the first allocation is the head's, once zlib has output for it
    const int code = inflateInit2(&z_, kGzipWrapper);
    if (code != Z_OK) fail(code);
    inflateGetHeader(&z_, &header_);
  }
  ~Stream() { inflateEnd(&z_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool feed(std::span<const std::uint8_t> piece) {
    while (!piece.empty() && wants_input()) {
      piece = phase_ == Phase::between_members ? take_magic(piece) : inflate_piece(piece);
    }
    return wants_input();
  }

  LoadResult finish() {
    if (phase_ == Phase::in_member && !at_limit()) fail_with(LoadStatus::gzip_truncated);
    if (phase_ == Phase::between_members && magic_seen_ > 0) result_.trailing_garbage = true;
    if (phase_ == Phase::failed) {
      out_.clear();
    } else {
      out_.resize(static_cast<std::size_t>(produced_));  // never more than the buffer's size
    }
    return result_;
  }

  LoadResult fail_read(int error) {
    result_ = {LoadStatus::cannot_read, error};
    phase_ = Phase::failed;
    return finish();
  }

 private:
  enum class Phase : std::uint8_t {
    in_member,        // zlib is inside a member: header, deflate data or trailer
    between_members,  // after a member's trailer: another member or garbage
    finished,         // everything needed is out
    failed,
  };

  bool wants_input() const { return phase_ == Phase::in_member || phase_ == Phase::between_members; }
  bool at_limit() const { return limit_known_ && produced_ >= limit_; }

  // The next member begins with the magic, which is checked here, so that any
  // other bytes after a member are told apart as garbage and left alone.
  std::span<const std::uint8_t> take_magic(std::span<const std::uint8_t> piece) {
    if (piece.front() != kGzipMagic[magic_seen_]) {
      result_.trailing_garbage = true;
      phase_ = Phase::finished;
      return {};
    }
    if (++magic_seen_ < kGzipMagic.size()) return piece.subspan(1);
    // Another member: inflated only while more output is wanted.
    if (at_limit()) {
      phase_ = Phase::finished;
      return {};
    }
    start_member();
    return piece.subspan(1);
  }

  void start_member() {
    inflateReset(&z_);
    inflateGetHeader(&z_, &header_);
    phase_ = Phase::in_member;
    magic_seen_ = 0;
    inflate_piece(kGzipMagic);  // zlib reads the member's header from its magic on
  }

  // Inflates from piece until it is used up or the member ends; returns the rest.
  std::span<const std::uint8_t> inflate_piece(std::span<const std::uint8_t> piece) {
    z_.next_in = piece.data();
    z_.avail_in = clamped(piece.size());
    const uInt offered = z_.avail_in;
    inflate_while_it_moves();
    return piece.subspan(offered - z_.avail_in);
  }

  void inflate_while_it_moves() {
    while (phase_ == Phase::in_member) {
      point_output();
      const uInt in_before = z_.avail_in;
      const uInt out_before = z_.avail_out;
      const int code = inflate(&z_, Z_NO_FLUSH);
      produced_ += out_before - z_.avail_out;
      if (!limit_known_ && produced_ >= kHeadBytes) learn_limit();
      if (code == Z_STREAM_END) return end_member();
      if (code != Z_OK && code != Z_BUF_ERROR) return fail(code);
      if (z_.avail_in != in_before || z_.avail_out != out_before) continue;
      if (z_.avail_in == 0) return;  // wants the next piece
      if (z_.avail_out != 0) return fail_with(LoadStatus::gzip_corrupt);  // zlib stuck with room on both sides
      if (!grow()) phase_ = Phase::finished;  // at the limit: what follows is not needed
    }
  }

  // Room from produced_ up to the buffer's end or the limit; none at all lets
  // zlib read on to the end of a member that holds no more bytes.
  void point_output() {
    const std::uint64_t end = std::min<std::uint64_t>(out_.size(), limit_);
    // zlib refuses a null next_out even with no room, and an empty buffer may have no address.
    z_.next_out = out_.empty() ? &no_room_ : out_.data() + produced_;
    z_.avail_out = clamped(end - produced_);
  }

  void learn_limit() {
    limit_ = output_limit(std::span<const std::uint8_t>(out_).first(kHeadBytes), largest_);
    limit_known_ = true;
  }

  // A larger buffer, false at the limit. Once the head has given the limit,
  // the buffer is reserved whole, and its pages are only touched as bytes
  // are inflated into them, so that memory follows what is inflated and the
  // buffer is never copied. Only where so much cannot even be reserved does
  // it grow by steps: the hint's size first, then by half at a time.
  bool grow() {
    if (produced_ >= limit_) return false;
    out_.resize(static_cast<std::size_t>(produced_));  // only the bytes out are copied
    if (limit_known_ && !reserve_tried_) {
      reserve_tried_ = true;
      try {
        const auto whole = static_cast<std::size_t>(
            std::min({limit_, std::max(most_inflated_, produced_ + 1), std::uint64_t{SIZE_MAX}}));
        out_.reserve(whole);
        out_.resize(whole);
        return true;
      } catch (const std::bad_alloc&) {
        // grows by steps below
      } catch (const std::length_error&) {
      }
    }
    const std::uint64_t size = out_.size();
    const std::uint64_t wanted = size <= kHeadBytes && size_hint_ > produced_
                                     ? size_hint_
                                     : size + std::max(size / 2, kSmallestGrowth);
    // With 32-bit sizes (WebAssembly) a size past SIZE_MAX is asked for as
    // SIZE_MAX, which fails as too large, rather than cut to a small one.
    const auto capacity = static_cast<std::size_t>(std::min({wanted, limit_, std::uint64_t{SIZE_MAX}}));
    out_.reserve(capacity);
    out_.resize(capacity);
    return true;
  }

  // What follows a member is looked at also at the limit, so that garbage
  // after the last member is told of.
  void end_member() { phase_ = Phase::between_members; }

  void fail(int code) {
    if (code == Z_MEM_ERROR) {
      result_ = {LoadStatus::cannot_read, ENOMEM};
      phase_ = Phase::failed;
      return;
    }
    fail_with(data_error_status(z_, header_));
  }

  void fail_with(LoadStatus status) {
    result_ = {status, 0};
    phase_ = Phase::failed;
  }

  z_stream z_{};
  gz_header header_{};  // its done field tells a broken header from broken data
  InputBytes& out_;     // sized to the buffer, of which produced_ bytes are out
  std::uint64_t most_inflated_;  // what the compressed stream can hold at most
  std::uint64_t size_hint_;
  std::uint64_t largest_;
  std::uint64_t produced_ = 0;
  std::uint64_t limit_;  // kHeadBytes until the head is out
  bool limit_known_ = false;
  bool reserve_tried_ = false;
  Phase phase_ = Phase::in_member;
  std::size_t magic_seen_ = 0;  // between members: bytes of the next magic met
  LoadResult result_;
  std::uint8_t no_room_ = 0;
};

GzipInflater::GzipInflater(InputBytes& out, std::uint64_t compressed_size, std::uint64_t size_hint,
                           std::uint64_t largest_output)
    : stream_(std::make_unique<Stream>(out, compressed_size, size_hint, largest_output)) {}

GzipInflater::~GzipInflater() = default;

bool GzipInflater::feed(std::span<const std::uint8_t> piece) { return stream_->feed(piece); }

LoadResult GzipInflater::finish() { return stream_->finish(); }

LoadResult GzipInflater::fail_read(int error) { return stream_->fail_read(error); }

LoadResult inflate_gzip(std::span<const std::uint8_t> gzip, InputBytes& out, std::uint64_t largest_output) {
  const std::uint64_t hint = gzip.size() >= 4 ? inflated_size_hint(gzip.last<4>(), gzip.size()) : 0;
  GzipInflater inflater(out, gzip.size(), hint, largest_output);
  bool wanted = true;
  for (std::size_t at = 0; wanted && at < gzip.size(); at += kGzipPieceSize) {
    wanted = inflater.feed(gzip.subspan(at, std::min(kGzipPieceSize, gzip.size() - at)));
  }
  return inflater.finish();
}
