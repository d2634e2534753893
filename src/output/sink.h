#pragma once
// Where an output stream goes as it is encoded: bytes gather in a buffer of its
// own and are handed on a buffer at a time, to a file in the program, to a
// byte array in the tests and the fuzz target.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "core/conversion_state.h"

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void put(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > capacity_ - used_) return put_through(bytes);
    if (bytes.empty()) return;  // an empty span may have no data pointer, which memcpy must not see
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // count copies of byte, filled in a buffer at a time.
  void put_repeated(std::uint8_t byte, std::size_t count);
  // Room for n bytes (n at most the buffer's capacity, which is at least
  // 4 KiB) to be written in place and then committed; bytes written past those
  // committed are dropped. The room keeps what was written in it until the
  // next call on this sink, so that a writer may commit it later (the compact
  // encoder commits a frame once it knows no writes follow it).
  std::uint8_t* reserve(std::size_t n) {
    if (n > capacity_ - used_) flush();
    return buffer_.get() + used_;
  }
  void commit(std::size_t n) { used_ += n; }
  // Hands every buffered byte on.
  void flush();

 protected:
  explicit OutputSink(std::size_t capacity = kDefaultCapacity)
      : buffer_(new std::uint8_t[capacity]), capacity_(capacity) {}
  // Takes the next bytes of the stream; never given an empty span.
  virtual void drain(std::span<const std::uint8_t> bytes) = 0;

 private:
  // Some tens of KiB: large enough that a write costs little per byte, small
  // enough to stay in the cache.
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} << 10;

  void put_through(std::span<const std::uint8_t> bytes);

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Keeps the whole stream in memory.
class ByteArraySink final : public OutputSink {
 public:
  ByteArraySink() = default;
  // Flushes first, so that the array holds every byte put so far.
  const ByteArray& bytes() {
    flush();
    return bytes_;
  }
  // The whole stream, moved out; the sink is empty afterwards.
  ByteArray take() {
    flush();
    return std::exchange(bytes_, {});
  }

 private:
  void drain(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  ByteArray bytes_;
};

// Drops the stream: the second chip of a single-chip file reaches no file.
class DiscardSink final : public OutputSink {
 public:
  DiscardSink() : OutputSink(std::size_t{4} << 10) {}

 private:
  void drain(std::span<const std::uint8_t> /*bytes*/) override {}
};
