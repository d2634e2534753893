#include "core/option_values.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// Digits and one point at most: no sign, exponent, space or name, all of
// which a reader of floating point would take.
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

// The double nearest to a decimal text, or nothing past a double's range.
std::optional<double> decimal_value(std::string_view text) {
#if defined(__cpp_lib_to_chars)
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
#else
  // The web page's C++ library reads no floating point with from_chars;
  // strtod, in the C locale the engine runs in, gives the same nearest
  // double, and a value past the range falls outside every rate's.
  const std::string terminated(text);
  return std::strtod(terminated.c_str(), nullptr);
#endif
}

// Decimal digits only, read whole into T.
template <typename T>
std::optional<T> whole_number(std::string_view text) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parse_rate(std::string_view text) {
  if (!is_decimal(text)) return std::nullopt;
  const std::optional<double> rate = decimal_value(text);
  if (!rate || !is_rate_in_range(*rate)) return std::nullopt;
  return rate;
}

std::optional<std::uint32_t> parse_clock(std::string_view text) {
  const std::optional<std::uint32_t> clock = whole_number<std::uint32_t>(text);
  if (!clock || !is_clock_in_range(*clock)) return std::nullopt;
  return clock;
}

std::optional<unsigned> parse_jobs(std::string_view text) {
  const std::optional<unsigned> jobs = whole_number<unsigned>(text);
  if (!jobs || *jobs == 0 || *jobs > kMostJobs) return std::nullopt;
  return jobs;
}
