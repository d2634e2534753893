#pragma once
// Measurements on rendered sound for the player's tests: rendering one chip,
// frequency from zero crossings, and a windowed power spectrum.

#include <cmath>
#include <complex>
#include <numbers>
#include <cstddef>
#include <vector>

#include "ay/chip.h"

constexpr double kTestClock = 1773400.0;
constexpr double kTestRate = 44100.0;

inline ay::Chip test_chip() {
  return ay::Chip(ay::ChipSettings{static_cast<std::uint32_t>(kTestClock), static_cast<std::uint32_t>(kTestRate)});
}

inline void write_registers(ay::Chip& chip, std::initializer_list<std::pair<int, int>> writes) {
  for (const auto& [reg, value] : writes) chip.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
}

// The next `samples` samples of channel A + B + C (gain 1 each), left side.
inline std::vector<float> render(ay::Chip& chip, std::size_t samples) {
  std::vector<float> stereo(2 * samples, 0.0f);
  chip.render_add(stereo, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
  std::vector<float> left(samples);
  for (std::size_t i = 0; i < samples; ++i) left[i] = stereo[2 * i];
  return left;
}

// From the first to the last rising zero crossing, each placed between its
// two samples by linear interpolation: cycles per second. A crossing counts
// only after the signal has been below -hysteresis since the last one, so
// the ripple of a band-limited step near zero is not taken for a cycle.
inline double measured_frequency(const std::vector<float>& x, float hysteresis = 0.01f,
                                 double sample_rate = kTestRate) {
  double first = -1.0, last = -1.0;
  int cycles = -1;
  bool armed = false;
  for (std::size_t i = 1; i < x.size(); ++i) {
    armed = armed || x[i - 1] < -hysteresis;
    if (!armed || !(x[i - 1] < 0.0f && x[i] >= 0.0f)) continue;
    armed = false;
    const double at = static_cast<double>(i - 1) + static_cast<double>(x[i - 1] / (x[i - 1] - x[i]));
    if (first < 0) first = at;
    last = at;
    ++cycles;
  }
  return cycles > 0 ? cycles * sample_rate / (last - first) : 0.0;
}

inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Power per bin (0 .. n/2) of the last n samples (n a power of 2) under a
// 4-term Blackman-Harris window, whose side lobes lie 92 dB down.
inline std::vector<double> power_spectrum(const std::vector<float>& x, std::size_t n) {
  std::vector<std::complex<double>> a(n);
  const std::size_t start = x.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = static_cast<double>(x[start + i]) * window;
  }
  fft(a);
  std::vector<double> power(n / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
  return power;
}

inline double bin_frequency(std::size_t bin, std::size_t n, double sample_rate = kTestRate) {
  return static_cast<double>(bin) * sample_rate / static_cast<double>(n);
}

// The amplitude of the component at `frequency`, by a Hann-windowed DFT at that one frequency.
inline double amplitude_at(const std::vector<float>& x, double frequency) {
  std::complex<double> sum = 0;
  double window_sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
    sum += static_cast<double>(x[i]) * window * std::polar(1.0, -2 * std::numbers::pi * frequency * static_cast<double>(i) / kTestRate);
    window_sum += window;
  }
  return 2 * std::abs(sum) / window_sum;
}

inline double decibels(double power_ratio) { return 10.0 * std::log10(power_ratio); }
