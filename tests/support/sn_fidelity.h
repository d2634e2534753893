#pragma once
// How alike an SN76489 song and its AY registers sound: the song's states,
// one per 50 Hz frame, played through our SN76489 and, mapped, through our
// AY-3-8910, both mono at 44100 Hz. Compared are the loudness curves (the
// correlation of each frame's RMS) and the spectra (the cosine similarity of
// the magnitudes in semitone bands, window by window), and the overall level.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ay/chip.h"
#include "sn76489/chip.h"
#include "sn_to_ay/mapping.h"
#include "sound_measures.h"

namespace sn_fidelity {

constexpr std::size_t kFrameSamples = 882;  // 50 Hz at 44100 Hz
constexpr std::size_t kWindow = 4096;       // 93 ms: a spectrum per window
constexpr float kGain = 1.0f / 3.0f;        // as the AY player's mono mix of a channel

struct Fidelity {
  double loudness_correlation;  // of the per-frame RMS curves, -1 .. 1
  double spectral_similarity;   // the mean over windows with sound, 0 .. 1
  double level_ratio;           // AY RMS / SN RMS over the whole song
};

// The bytes that take the chip's registers from `before` to `after`, each
// to put(byte), the stereo mask to put_stereo(mask); a noise control byte
// only when it changes, as it restarts the pattern.
template <typename Put, typename PutStereo>
void put_changes(const sn76489::Registers& before, const sn76489::Registers& after, Put put, PutStereo put_stereo) {
  for (unsigned voice = 0; voice < 3; ++voice) {
    const unsigned n = after.tone[voice];
    if (n == before.tone[voice]) continue;
    put(static_cast<std::uint8_t>(0x80u | voice << 5 | (n & 0x0Fu)));
    put(static_cast<std::uint8_t>(n >> 4));
  }
  for (unsigned voice = 0; voice < 4; ++voice) {
    if (after.attenuation[voice] != before.attenuation[voice]) {
      put(static_cast<std::uint8_t>(0x90u | voice << 5 | after.attenuation[voice]));
    }
  }
  if (after.noise_control != before.noise_control) put(static_cast<std::uint8_t>(0xE0u | after.noise_control));
  if (after.stereo != before.stereo) put_stereo(after.stereo);
}

inline void write_changes(sn76489::Chip& chip, const sn76489::Registers& before, const sn76489::Registers& after) {
  put_changes(before, after, [&](std::uint8_t byte) { chip.write(byte); },
              [&](std::uint8_t mask) { chip.write_stereo(mask); });
}

inline std::vector<float> left_of(const std::vector<float>& stereo) {
  std::vector<float> left(stereo.size() / 2);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

inline std::vector<float> render_sn(const std::vector<sn76489::Registers>& frames, const sn76489::Variant& variant,
                                    sn_to_ay::Clocks clocks) {
  sn76489::Chip chip(sn76489::ChipSettings{clocks.sn_hz, 44100, variant});
  std::vector<float> stereo(2 * kFrameSamples * frames.size(), 0.0f);
  sn76489::Registers before;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    write_changes(chip, before, frames[f]);
    before = frames[f];
    chip.render_add(std::span<float>(stereo).subspan(2 * kFrameSamples * f, 2 * kFrameSamples), kGain,
                    sn76489::Fold::mono);
  }
  return left_of(stereo);
}

inline std::vector<float> render_ay(const std::vector<sn76489::Registers>& frames, const sn76489::Variant& variant,
                                    sn_to_ay::Clocks clocks, sn_to_ay::NoisePlace place) {
  std::vector<ay::Chip> chips(2, ay::Chip(ay::ChipSettings{clocks.ay_hz, 44100}));
  std::array<sn_to_ay::AyRegisters, 2> before{};
  std::vector<float> stereo(2 * kFrameSamples * frames.size(), 0.0f);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const sn_to_ay::AyState state = sn_to_ay::map_state(frames[f], variant, clocks, place);
    for (std::size_t c = 0; c < state.chip_count; ++c) {
      for (const sn_to_ay::AyWrite& write : sn_to_ay::changed_registers(before[c], state.chips[c])) {
        chips[c].write(write.reg, write.value);
      }
      before[c] = state.chips[c];
      chips[c].render_add(std::span<float>(stereo).subspan(2 * kFrameSamples * f, 2 * kFrameSamples),
                          {kGain, kGain, kGain}, {kGain, kGain, kGain});
    }
  }
  return left_of(stereo);
}

inline double rms_of(const float* x, std::size_t count) {
  double mean = 0, square = 0;
  for (std::size_t i = 0; i < count; ++i) mean += static_cast<double>(x[i]);
  mean /= static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) square += (static_cast<double>(x[i]) - mean) * (static_cast<double>(x[i]) - mean);
  return std::sqrt(square / static_cast<double>(count));
}

inline std::vector<double> frame_rms(const std::vector<float>& x) {
  std::vector<double> curve;
  for (std::size_t at = 0; at + kFrameSamples <= x.size(); at += kFrameSamples) curve.push_back(rms_of(&x[at], kFrameSamples));
  return curve;
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const auto n = static_cast<double>(a.size());
  double mean_a = 0, mean_b = 0;
  for (std::size_t i = 0; i < a.size(); ++i) mean_a += a[i] / n, mean_b += b[i] / n;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += (a[i] - mean_a) * (b[i] - mean_b);
    aa += (a[i] - mean_a) * (a[i] - mean_a);
    bb += (b[i] - mean_b) * (b[i] - mean_b);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Magnitudes in semitone bands from 27.5 Hz up: a pitch within a band, or a
// noise's fine grain within it, counts as the same sound.
inline std::vector<double> band_magnitudes(const std::vector<float>& window) {
  const std::vector<double> power = power_spectrum(window, kWindow);
  std::vector<double> bands;
  for (std::size_t bin = 1; bin < power.size(); ++bin) {
    const double semitones = 12.0 * std::log2(bin_frequency(bin, kWindow) / 27.5);
    if (semitones < 0) continue;
    const auto band = static_cast<std::size_t>(semitones);
    if (bands.size() <= band) bands.resize(band + 1, 0.0);
    bands[band] += power[bin];
  }
  for (double& band : bands) band = std::sqrt(band);
  return bands;
}

inline double cosine_similarity(const std::vector<double>& a, const std::vector<double>& b) {
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Windows where the SN is all but silent (below 1/1000 of the loudest) are left out.
inline double spectral_similarity(const std::vector<float>& sn, const std::vector<float>& ay) {
  double loudest = 0;
  for (std::size_t at = 0; at + kWindow <= sn.size(); at += kWindow) loudest = std::max(loudest, rms_of(&sn[at], kWindow));
  double sum = 0;
  int windows = 0;
  for (std::size_t at = 0; at + kWindow <= sn.size(); at += kWindow) {
    if (rms_of(&sn[at], kWindow) < loudest / 1000) continue;
    const std::vector<float> a(sn.begin() + static_cast<std::ptrdiff_t>(at), sn.begin() + static_cast<std::ptrdiff_t>(at + kWindow));
    const std::vector<float> b(ay.begin() + static_cast<std::ptrdiff_t>(at), ay.begin() + static_cast<std::ptrdiff_t>(at + kWindow));
    sum += cosine_similarity(band_magnitudes(a), band_magnitudes(b));
    ++windows;
  }
  return windows > 0 ? sum / windows : 0.0;
}

inline Fidelity compare(const std::vector<float>& sn, const std::vector<float>& ay) {
  return {correlation(frame_rms(sn), frame_rms(ay)), spectral_similarity(sn, ay),
          rms_of(ay.data(), ay.size()) / rms_of(sn.data(), sn.size())};
}

inline Fidelity measure(const std::vector<sn76489::Registers>& frames, const sn76489::Variant& variant = {},
                        sn_to_ay::Clocks clocks = {}, sn_to_ay::NoisePlace place = sn_to_ay::NoisePlace::tone2_channel) {
  return compare(render_sn(frames, variant, clocks), render_ay(frames, variant, clocks, place));
}

}  // namespace sn_fidelity
