#pragma once
// What --rate takes, for the command line and the web page alike: a decimal
// number of Hz, digits with a point and more digits or not (no sign,
// exponent or name), from 0.001 to 44100.

#include <cstddef>
#include <string_view>

#include "core/sample_rate.h"

// A period longer than the largest sample count, 2^32 - 1, would not fit the
// slicing's arithmetic; 0.001 Hz is 44,100,000 samples a frame.
inline constexpr double kSlowestRate = 0.001;
inline constexpr double kFastestRate = kSampleRate;

constexpr bool is_decimal(std::string_view text) {
  std::size_t digits = 0;
  std::size_t points = 0;
  for (const char c : text) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits > 0 && points <= 1;
}

// NaN is refused too.
constexpr bool is_rate_in_range(double rate) { return rate >= kSlowestRate && rate <= kFastestRate; }
