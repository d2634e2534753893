// Writes demo.vgm: four seconds of three-voice music for one AY-3-8910 at
// 50 Hz, in the shape of a real log: every frame's register writes, then a
// 0x63 wait (882 samples), with the loop point at the start of bar two.
//
//   make_demo examples/demo.vgm

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vgm_builder.h"

namespace {

constexpr double kClock = 1773400.0;  // ZX Spectrum 128
constexpr int kFramesPerStep = 6;      // 8.33 steps a second
constexpr int kSteps = 32;             // 200 frames with the tail: 4 seconds

// Tone period registers for a MIDI note: the chip divides its clock by 16 * period.
std::uint16_t tone_period(int midi_note) {
  const double hz = 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
  return static_cast<std::uint16_t>(std::lround(kClock / (16.0 * hz)));
}

void write_tone(VgmBuilder& vgm, int channel, int midi_note) {
  const std::uint16_t period = tone_period(midi_note);
  vgm.write(static_cast<std::uint8_t>(channel * 2), static_cast<std::uint8_t>(period & 0xFF));
  vgm.write(static_cast<std::uint8_t>(channel * 2 + 1), static_cast<std::uint8_t>(period >> 8));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: make_demo output.vgm\n");
    return 1;
  }
  constexpr std::array<int, 8> kMelody{72, 76, 79, 84, 79, 76, 74, 71};
  constexpr std::array<int, 4> kBass{48, 45, 41, 43};
  VgmBuilder vgm;
  vgm.set_u32(0x24, 50);
  vgm.write(7, 0x38);  // tone on A, B, C; noise off
  for (int step = 0; step < kSteps; ++step) {
    if (step == 8) vgm.loop_here();
    for (int frame = 0; frame < kFramesPerStep; ++frame) {
      if (frame == 0) {
        write_tone(vgm, 0, kMelody[static_cast<std::size_t>(step % 8)]);
        write_tone(vgm, 1, kBass[static_cast<std::size_t>(step / 8 % 4)]);
        write_tone(vgm, 2, kMelody[static_cast<std::size_t>((step + 3) % 8)] - 12);
        vgm.write(9, 12).write(10, 9);
      }
      vgm.write(8, static_cast<std::uint8_t>(15 - frame));  // a short decay on the melody
      vgm.wait_50th();
    }
  }
  vgm.write(8, 0).write(9, 0).write(10, 0);
  for (int frame = 0; frame < 8; ++frame) vgm.wait_50th();
  return save_file(argv[1], vgm.end().build()) ? 0 : 1;
}
