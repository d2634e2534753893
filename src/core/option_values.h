#pragma once
// What the options that take a value accept, for the command line and the
// web page alike: each rule reads the text given and gives the value, or
// nothing when the option refuses it, and its words say what it takes, as
// the line for a refused value and the page tell it. Uses only core/.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/sample_rate.h"

// --rate: a decimal number of Hz, digits with a point and more digits or
// not (no sign, exponent or name). A period longer than the largest sample
// count, 2^32 - 1, would not fit the slicing's arithmetic; 0.001 Hz is
// 44,100,000 samples a frame.
inline constexpr double kSlowestRate = 0.001;
inline constexpr double kFastestRate = kVgmSampleRate;
inline constexpr const char* kRateValues = "a decimal number of Hz from 0.001 to 44100, such as 50 or 48.828";

// NaN is refused too.
constexpr bool is_rate_in_range(double rate) { return rate >= kSlowestRate && rate <= kFastestRate; }
std::optional<double> parse_rate(std::string_view text);

// --clock: a whole number of Hz, at most what the clock field of a VGM
// header holds, 30 bits.
inline constexpr std::uint32_t kHighestClock = (1U << 30) - 1;
inline constexpr const char* kClockValues = "a whole number of Hz from 1 to 1073741823, such as 1773400";

constexpr bool is_clock_in_range(std::uint32_t clock) { return clock >= 1 && clock <= kHighestClock; }
std::optional<std::uint32_t> parse_clock(std::string_view text);

// --jobs: the most files converted at once.
inline constexpr unsigned kMostJobs = 64;
inline constexpr const char* kJobsValues = "a whole number of files from 1 to 64";

std::optional<unsigned> parse_jobs(std::string_view text);
