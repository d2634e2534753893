/*
 * Passes buffered bytes to drain whenever room runs out, keeping the stream's order.
 */
#include "output/sink.h"

#include <algorithm>

void OutputSink::flush() {
  if (used_ == 0) return;
  drain({buffer_.get(), used_});
  used_ = 0;
}

void OutputSink::put_through(std::span<const std::uint8_t> bytes) {
  flush();
  // With a 64 KiB buffer, 100 KiB goes to drain uncopied, after the earlier bytes flushed above.
  if (bytes.size() >= capacity_) {
    drain(bytes);
    return;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void OutputSink::put_repeated(std::uint8_t byte, std::size_t count) {
  while (count > 0) {
    if (used_ == capacity_) flush();
    const std::size_t block = std::min(count, capacity_ - used_);
    std::memset(buffer_.get() + used_, byte, block);
    used_ += block;
    count -= block;
  }
}
