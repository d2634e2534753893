#include "ay/band_limited_steps.h"

#include <algorithm>
#include <cmath>

namespace ay {

namespace {

// The impulse is tabulated at kPhases fractions of a sample; a moment in
// between interpolates linearly between the two nearest, which keeps the
// timing error of a step far below what 64 phases alone would give.
constexpr int kPhaseBits = 6;
constexpr std::size_t kPhases = std::size_t{1} << kPhaseBits;
constexpr std::size_t kTaps = StepBuffer::kTaps;

// The impulse is a sinc cut off at kCutoff of the sample rate under a Kaiser
// window whose beta trades the stop band's depth against the transition's
// width. At 44.1 kHz the response is -0.2 dB at 18 kHz, -1.3 dB at 19 kHz,
// -6 dB at 20.3 kHz, and below -87 dB from 24.2 kHz on: all that could alias
// into the audible band. A 10 kHz square wave's aliases measure below -90 dB.
constexpr double kCutoff = 0.46;
constexpr double kKaiserBeta = 8.0;
constexpr double kPi = 3.14159265358979323846;

// The tables are built from + - * / and sqrt alone, which IEEE arithmetic
// rounds the same everywhere: the C library's sin and the like differ between
// platforms, and the native and WebAssembly builds must agree to the bit.
double sin_of_pi_times(double u) {
  const auto turns = static_cast<double>(static_cast<std::int64_t>(u / 2.0 + (u < 0 ? -0.5 : 0.5)));
  double r = u - 2.0 * turns;  // now in [-1, 1]; sin(pi r) = sin(pi (1 - r))
  if (r > 0.5) r = 1.0 - r;
  if (r < -0.5) r = -1.0 - r;
  const double x = kPi * r;
  double term = x;
  double sum = x;
  for (int k = 1; k < 14; ++k) {  // |x| <= pi/2: the 27th power's term is below 1e-20
    term = -term * x * x / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

double sinc(double x) { return x == 0.0 ? 1.0 : sin_of_pi_times(x) / (kPi * x); }

// The modified Bessel function I0, by its power series.
double bessel_i0(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 50; ++k) {
    const double factor = x / (2.0 * k);
    term *= factor * factor;
    sum += term;
  }
  return sum;
}

double kaiser(double x, double half_width) {
  const double ratio = x / half_width;
  if (ratio <= -1.0 || ratio >= 1.0) return 0.0;
  return bessel_i0(kKaiserBeta * std::sqrt(1.0 - ratio * ratio)) / bessel_i0(kKaiserBeta);
}

using Taps = std::array<float, kTaps>;

// The impulse for a step `phase` of a sample after the buffer position of its
// first tap, scaled so that its taps sum to 1 (a step of 1 adds 1).
std::array<double, kTaps> impulse(double phase) {
  std::array<double, kTaps> taps{};
  double sum = 0.0;
  for (std::size_t k = 0; k < kTaps; ++k) {
    const double x = static_cast<double>(k) - static_cast<double>(StepBuffer::kDelay) - phase;
    taps[k] = sinc(2.0 * kCutoff * x) * kaiser(x, static_cast<double>(kTaps) / 2.0);
    sum += taps[k];
  }
  for (double& tap : taps) tap /= sum;
  return taps;
}

struct Kernel {
  std::array<Taps, kPhases> base;   // the impulse at phase p / kPhases
  std::array<Taps, kPhases> slope;  // the impulse at (p + 1) / kPhases minus base
};

const Kernel& kernel() {
  static const Kernel table = [] {
    Kernel built{};
    for (std::size_t p = 0; p < kPhases; ++p) {
      const auto here = impulse(static_cast<double>(p) / kPhases);
      const auto next = impulse(static_cast<double>(p + 1) / kPhases);
      for (std::size_t k = 0; k < kTaps; ++k) {
        built.base[p][k] = static_cast<float>(here[k]);
        built.slope[p][k] = static_cast<float>(next[k] - here[k]);
      }
    }
    return built;
  }();
  return table;
}

}  // namespace

void StepBuffer::add_step(SampleTime time, float delta) {
  constexpr int kWithinBits = kSampleTimeFractionBits - kPhaseBits;
  const auto fraction = static_cast<std::uint32_t>(time & 0xFFFFFFFF);
  const std::size_t phase = fraction >> kWithinBits;
  // The position between two tabulated phases, in 1/2^18: exact in a float.
  const auto within = static_cast<float>((fraction >> (kWithinBits - 18)) & 0x3FFFF) * (1.0f / 262144.0f);
  const Taps& base = kernel().base[phase];
  const Taps& slope = kernel().slope[phase];
  const float scaled_slope = delta * within;
  float* out = buffer_.data() + (time >> kSampleTimeFractionBits);
  for (std::size_t k = 0; k < kTaps; ++k) out[k] += delta * base[k] + scaled_slope * slope[k];
}

void StepBuffer::discard(std::size_t count) {
  // Only the last impulses' tails lie beyond `count`: move them to the front.
  const auto tail = buffer_.begin() + static_cast<std::ptrdiff_t>(count);
  std::copy(tail, tail + kTaps, buffer_.begin());
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(std::max(count, kTaps)), tail + kTaps, 0.0f);
}

}  // namespace ay
