#pragma once
// One SN76489 (or Sega's copy of it): three tone counters and the noise
// counter at clock / 16, the noise shift register with the variant's taps and
// width, the attenuators in 2 dB steps and the Game Gear stereo mask. Writes
// are the chip's own bytes (registers.h). Each output sample is the plain
// average of the chip's output over the clock cycles it spans, then the DC
// filter of the AY player (what is heard has no offset), so that a log
// played here and its PSG played on our AY meet at the same level: a voice at
// attenuation 0 is 1.0 before the gain, as an AY channel at level 15 is.
//
// Left out: the clock divided by 8 of older TI parts and the negated output
// (the caller passes the clock the counters see; a negated output sounds the
// same once the DC is gone); the band limit of a real output stage beyond the
// box average, which lets a little of what lies above half the sample rate
// fold back; the analogue mix of a real machine (here a plain sum); writes
// between two output samples (a write lands where the last render stopped);
// the counters' phases at power-on (here every counter at 0, every voice
// off, the shift register reset, both sides on).

#include <array>
#include <cstdint>
#include <span>

#include "ay/dc_filter.h"
#include "sn76489/levels.h"
#include "sn76489/registers.h"

namespace sn76489 {

struct ChipSettings {
  std::uint32_t clock_hz = 3579545;  // taken as 10 kHz .. 100 MHz
  std::uint32_t sample_rate = 44100; // taken as 8000 .. 384000
  Variant variant{};
};

// stereo: each side hears the voices the mask sends it. mono: both sides
// hear every voice, one sent to a single side an attenuation step quieter,
// one sent to neither not at all.
enum class Fold : std::uint8_t { stereo, mono };

class Chip {
 public:
  explicit Chip(const ChipSettings& settings);

  void write(std::uint8_t byte);         // a latch/data or data byte
  void write_stereo(std::uint8_t mask);  // the Game Gear's stereo byte

  // Adds the next interleaved_stereo.size() / 2 sample frames to the
  // interleaved left,right buffer, each voice times `gain`.
  void render_add(std::span<float> interleaved_stereo, float gain, Fold fold);

  const Registers& registers() const { return registers_; }
  std::uint32_t shift_register() const { return shift_register_; }

 private:
  using SideAmplitudes = std::array<std::array<float, 4>, 2>;  // [side][voice]

  SideAmplitudes side_amplitudes(float gain, Fold fold) const;
  void tick();
  bool count_tone(unsigned voice);
  void count_noise();
  void shift_noise();
  void reset_noise();
  std::array<float, 2> output(const SideAmplitudes& amplitudes) const;
  std::array<float, 2> average_next_sample(const SideAmplitudes& amplitudes);

  Registers registers_{};
  Latch latch_{};
  Variant variant_;
  std::uint64_t sample_units_;  // one output sample, in units where one tick (16 clock cycles) is tick_units_
  std::uint64_t tick_units_;
  std::uint64_t tick_left_;     // of the present tick, in those units
  std::array<std::uint32_t, 4> count_{};  // tone 0-2, then the noise counter
  unsigned high_ = 0;                     // bit per counter: its output
  std::uint32_t shift_register_ = 0;
  unsigned width_;
  std::array<float, 2> last_average_{};   // the box filter's last output, per side
  ay::DcFilter left_filter_, right_filter_;
};

}  // namespace sn76489
