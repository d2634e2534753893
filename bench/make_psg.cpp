// Writes a PSG song for the player's benchmark and tests by ear: 50 frames a
// second of a melody on A (a decaying volume each note), a bass on B whose
// notes restart the envelope (decays, and a buzzing saw now and then), chords
// and noise drums on C, with a loop mark after the first bar.
//
//   make_psg OUTPUT.psg SECONDS [VARIANT]
//
// VARIANT (0, 1, ...) shifts the key and the random choices, for a second chip.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kClock = 1773400.0;
constexpr int kFramesPerBeat = 12;  // 125 beats a minute at 50 Hz

std::uint16_t period_of(int semitone) {  // semitone 0 = A 110 Hz
  return static_cast<std::uint16_t>(kClock / (16.0 * 110.0 * std::pow(2.0, semitone / 12.0)) + 0.5);
}

struct Song {
  std::vector<std::uint8_t> bytes{'P', 'S', 'G', 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  void frame() { bytes.push_back(0xFF); }
  void write(int reg, int value) {
    bytes.push_back(static_cast<std::uint8_t>(reg));
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  void tone(int channel, std::uint16_t period) {
    write(2 * channel, period & 0xFF);
    write(2 * channel + 1, period >> 8);
  }
};

constexpr int kScale[] = {0, 2, 3, 5, 7, 8, 10, 12};

void play_beat_start(Song& song, std::mt19937& random, int beat, int key) {
  const int note = kScale[random() % 8] + 12 + key;
  song.tone(0, period_of(note));
  const bool buzz = beat % 8 == 7;
  song.tone(1, period_of(key - 12 + (beat % 4 == 2 ? 7 : 0)));
  song.write(11, buzz ? 40 : 0x80);
  song.write(12, buzz ? 0 : 0x0C);
  song.write(13, buzz ? 8 : 0);
  const bool drum = beat % 2 == 1;
  song.write(7, drum ? 0x18 : 0x38);  // tones on; noise on C for a drum
  song.write(6, drum ? 1 + random() % 8 : 0);
}

void play_frame(Song& song, int frame_in_beat, int beat, int key) {
  song.write(8, 15 - frame_in_beat);  // the melody's note decays
  const int chord[] = {0, 3, 7};
  song.tone(2, period_of(key + 12 + chord[frame_in_beat % 3] + (beat % 4 == 3 ? 5 : 0)));
  song.write(10, frame_in_beat < 3 && beat % 2 == 1 ? 14 : 9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_psg OUTPUT.psg SECONDS [VARIANT]\n");
    return 1;
  }
  const long frames = std::strtol(argv[2], nullptr, 10) * 50;
  const int variant = argc > 3 ? std::atoi(argv[3]) : 0;
  std::mt19937 random(1234u + static_cast<unsigned>(variant));
  Song song;
  for (long f = 0; f < frames; ++f) {
    song.frame();
    if (f == 0) song.write(9, 0x10);  // the bass follows the envelope throughout
    const int beat = static_cast<int>(f / kFramesPerBeat);
    const int frame_in_beat = static_cast<int>(f % kFramesPerBeat);
    if (f == 4 * kFramesPerBeat) song.write(14, 0);  // the loop frame, in front of its writes
    if (frame_in_beat == 0) play_beat_start(song, random, beat, 3 * variant);
    play_frame(song, frame_in_beat, beat, 3 * variant);
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const bool ok = std::fwrite(song.bytes.data(), 1, song.bytes.size(), file) == song.bytes.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
