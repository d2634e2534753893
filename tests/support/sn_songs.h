#pragma once
// Short SN76489 songs, one register state per 50 Hz frame, for the
// fidelity measures of the mapping and of the conversion.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sn76489/registers.h"

namespace sn_songs {

inline sn76489::Registers with_tones(std::uint16_t n0, std::uint16_t n1, std::uint16_t n2) {
  sn76489::Registers registers;
  registers.tone = {n0, n1, n2};
  return registers;
}

// Songs of states a frame apart, each note decaying a step every other
// frame from attenuation 0, as the envelopes of game music do.
using Song = std::vector<sn76489::Registers>;

inline std::uint16_t n_of(double hz) { return static_cast<std::uint16_t>(std::lround(3579545.0 / (32.0 * hz))); }

inline std::uint8_t decayed(int frame) { return static_cast<std::uint8_t>(std::min(frame / 2, 15)); }

inline Song scale() {
  Song song;
  for (double hz : {262.0, 294.0, 330.0, 349.0, 392.0, 440.0, 494.0, 523.0, 587.0, 659.0, 698.0, 784.0, 880.0, 988.0, 1047.0}) {
    for (int frame = 0; frame < 16; ++frame) {
      sn76489::Registers state = with_tones(n_of(hz), 0, 0);
      state.attenuation[0] = decayed(frame);
      song.push_back(state);
    }
  }
  return song;
}

inline Song chords() {
  Song song;
  const double kChords[][3] = {{262, 330, 392}, {220, 262, 330}, {175, 220, 262}, {196, 247, 294}};
  for (const auto& chord : kChords) {
    for (int frame = 0; frame < 30; ++frame) {
      sn76489::Registers state = with_tones(n_of(chord[0]), n_of(chord[1]), n_of(chord[2]));
      state.attenuation = {decayed(frame), decayed(frame + 1), decayed(frame + 2), 15};
      song.push_back(state);
    }
  }
  return song;
}

// Bursts of noise at one rate; NF 3 with tone 2 silent at N = 20.
inline Song noise_bursts(std::uint8_t control) {
  Song song;
  for (int burst = 0; burst < 6; ++burst) {
    for (int frame = 0; frame < 20; ++frame) {
      sn76489::Registers state = with_tones(0, 0, 20);
      state.attenuation = {15, 15, 15, decayed(frame)};
      state.noise_control = control;
      song.push_back(state);
    }
  }
  return song;
}

// Periodic noise at NF 3, tone 2 silent: bass notes at tone 2's rate / 16.
inline Song bass_line() {
  Song song;
  for (double hz : {55.0, 65.4, 82.4, 98.0, 110.0, 98.0, 82.4, 65.4}) {
    for (int frame = 0; frame < 20; ++frame) {
      sn76489::Registers state = with_tones(0, 0, n_of(16 * hz));
      state.attenuation = {15, 15, 15, decayed(frame)};
      state.noise_control = 3;
      song.push_back(state);
    }
  }
  return song;
}

// A melody on tone 2 with a white-noise hit every eighth frame: the two share channel C.
inline Song melody_with_drums() {
  Song song;
  for (double hz : {392.0, 440.0, 494.0, 523.0, 494.0, 440.0, 392.0, 330.0}) {
    for (int frame = 0; frame < 16; ++frame) {
      sn76489::Registers state = with_tones(0, 0, n_of(hz));
      state.attenuation = {15, 15, decayed(frame), frame % 8 < 4 ? decayed(4 * (frame % 8)) : std::uint8_t{15}};
      state.noise_control = 4;
      song.push_back(state);
    }
  }
  return song;
}

}  // namespace sn_songs
