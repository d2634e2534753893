#include "estimate/estimator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<std::int32_t, std::uint32_t>;  // interval, count

struct Period {
  double samples;
  std::int32_t count;
};

std::uint32_t total_count(const IntervalHistogram& histogram) {
  std::uint32_t total = 0;  // wraps at 32 bits, like every count here
  for (const auto& [interval, count] : histogram) total += count;
  return total;
}

// Single-precision product truncated toward zero: a total of 100 and 0.01 give 1.
std::uint32_t share_of(std::uint32_t total, float share) {
  return static_cast<std::uint32_t>(static_cast<float>(total) * share);
}

// Most frequent first; the stable sort keeps equal counts in ascending
// interval order, so the sums below are added in one defined order.
std::vector<Entry> sorted_by_count(const IntervalHistogram& histogram) {
  std::vector<Entry> entries(histogram.begin(), histogram.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.second > b.second; });
  return entries;
}

// The shortest interval seen more often than hi; with none, a base so long
// that no interval counts as its multiple.
std::int32_t base_interval(const std::vector<Entry>& entries, std::uint32_t hi) {
  std::int32_t base = std::numeric_limits<std::int32_t>::max();
  for (const auto& [interval, count] : entries) {
    if (count > hi) base = std::min(base, interval);
  }
  return base;
}

// An interval of several base periods stands for that many frames of equal length.
double frame_length(std::int32_t interval, std::int32_t base, float multiple_ratio) {
  const double p = interval;
  const double multiple = p / base;
  return multiple > static_cast<double>(multiple_ratio) ? p / std::round(multiple) : p;
}

std::vector<Period> common_periods(const std::vector<Entry>& entries, std::uint32_t lo,
                                   std::int32_t base, float multiple_ratio) {
  std::vector<Period> periods;
  for (const auto& [interval, count] : entries) {
    if (count <= lo) break;  // sorted by count: everything after is rarer still
    periods.push_back({frame_length(interval, base, multiple_ratio), static_cast<std::int32_t>(count)});
  }
  return periods;
}

// 0 / 0 when there are no periods: the estimate is then not a number.
double weighted_mean(const std::vector<Period>& periods) {
  std::uint32_t n = 0;  // summed unsigned so that a wrap is defined, read as signed
  double s = 0.0;
  for (const Period& period : periods) {
    n += static_cast<std::uint32_t>(period.count);
    s += period.count * period.samples;
  }
  return s / static_cast<std::int32_t>(n);
}

}  // namespace

void estimate_frame_period(ConversionState& state, const IntervalHistogram& histogram) {
  const std::uint32_t total = total_count(histogram);
  const std::uint32_t hi = share_of(total, kBaseShare);
  const std::uint32_t lo = share_of(total, kKeepShare);
  const std::vector<Entry> entries = sorted_by_count(histogram);
  const std::int32_t base = base_interval(entries, hi);
  double mean = weighted_mean(common_periods(entries, lo, base, kMultipleRatio));
  const auto limit = static_cast<double>(kPeriodLimit);
  if (mean > limit) mean /= std::ceil(mean / limit);
  state.frame_period = mean;
}
