#pragma once
// One AY-3-8910 or YM2149: its registers, three tone generators, the noise
// generator, the envelope, the logarithmic levels and the mixer; its output
// stage (output_stage.h) takes the changes from the chip's own rate to the
// output rate. Knows nothing of any file format. The YM2149 differs in its
// envelope (32 steps a ramp, each half as long), its 5-bit converter (a fixed
// level v is code 2v + 1) and its pin 26, which when low halves the clock.
//
// Left out: the I/O ports (R14, R15 are kept, no sound); the load-dependent,
// not quite additive way the three outputs of a real chip mix (here a plain
// sum of the level table's values); register writes between two output
// samples (writes take effect at the sample boundary where render_add last
// stopped); any filtering of a real machine's output but its DC-blocking
// capacitor and the band limit just below half the sample rate. At power-on the registers are 0, the noise
// register holds 1 and the envelope is silent until R13 is first written. The
// output lags the chip by StepBuffer::kDelay samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ay/envelope.h"
#include "ay/noise.h"
#include "ay/output_stage.h"

namespace ay {

// The bits each register has on the chip; the others read back as 0.
inline constexpr std::array<std::uint8_t, 16> kRegisterMasks{0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                             0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

enum class ChipKind : std::uint8_t { ay8910, ym2149 };

struct ChipSettings {
  std::uint32_t clock_hz = 1773400;
  std::uint32_t sample_rate = 44100;
  ChipKind kind = ChipKind::ay8910;
  bool pin26_low = false;  // YM2149 only (the AY's pin 26 is a test pin): the clock halved
};

class Chip {
 public:
  explicit Chip(const ChipSettings& settings);

  // 0-13 sound, 14-15 I/O (kept, no sound), 16 and above ignored. A write to
  // R13 restarts the envelope even with the value it already holds.
  void write(std::uint8_t reg, std::uint8_t value);
  void set_muted(int channel, bool muted);  // 0..2 = A..C

  // Adds this chip's output for the next interleaved_stereo.size() / 2 sample
  // frames to the interleaved left,right buffer, each channel A,B,C weighted
  // by its gain on each side. A level of 15 is 1.0 before the gains.
  void render_add(std::span<float> interleaved_stereo, const std::array<float, 3>& left_gain,
                  const std::array<float, 3>& right_gain);

  // Lets `samples` output samples go by unheard: the generators run on, by
  // arithmetic alone, and nothing is added to any output. Playing writes
  // with these between them brings a chip to where a song has put it, each
  // generator in its phase, in time proportional to the writes.
  void pass_unheard(std::uint64_t samples);

  const std::array<std::uint8_t, 16>& registers() const { return registers_; }
  // The envelope has ended at 0 (or never started): a channel following it is silent.
  bool envelope_silent() const { return envelope_.holding() && envelope_.level() == 0; }
  // Whether envelope_silent() can change before the next write: not once it
  // holds, nor for a shape that loops.
  bool envelope_settled() const { return envelope_.holding() || envelope_.loops(); }

 private:
  // The chip steps at clock / 8, a tick: a tone flips every TP ticks, the
  // noise shifts every 2 NP ticks, the envelope steps every 2 EP ticks on
  // the AY and every EP ticks on the YM.
  struct Counter {
    std::int64_t last = 0;    // the tick it last fired or was reset at
    std::uint32_t period = 1; // in ticks
  };
  enum : std::size_t { kNoise = 3, kEnvelope = 4, kCounters = 5 };
  static constexpr std::int64_t kNever = INT64_MAX;

  void run_until(SampleTime end);
  bool fire_due(std::int64_t tick);
  bool fire_due_tones(std::int64_t tick);
  bool fire_noise(std::int64_t tick);
  bool fire_envelope(std::int64_t tick);
  void skip_quiet_ticks(SampleTime end);
  void fire(std::size_t counter, std::uint64_t times);
  void catch_up();
  void schedule_noise();
  void set_period(std::size_t counter, std::uint32_t ticks);
  void apply_register(std::uint8_t reg);
  void update_channel_setup();
  void update_activity();
  void update_outputs(SampleTime time);

  std::array<std::uint8_t, 16> registers_{};
  std::array<bool, 3> muted_{};

  std::int64_t tick_ = 0;    // the chip's state is that after this tick
  SampleTime now_ = 0;       // the moment of tick_ from the buffer's start (may be before it)
  SampleTime tick_length_;   // in output samples
  std::array<Counter, kCounters> counters_{};
  unsigned running_ = 0;     // bit per counter: it affects the sound, so its firings are events;
                             // the others are parked and caught up by arithmetic when that changes
  std::array<std::int64_t, kCounters> due_{};  // the tick a running counter fires next; kNever if parked
  unsigned tone_high_ = 0;  // bit per channel
  NoiseRegister noise_;
  unsigned noise_run_ = 1;  // shifts from the last one to the next event
  Envelope envelope_;
  std::uint32_t envelope_ticks_per_period_;  // ticks of one envelope step per unit of EP
  const float* envelope_levels_;  // the converter's output for each envelope level
  const float* fixed_levels_;     // for each fixed level of R8-R10

  // From the registers and the mutes, bit per channel or per channel's level.
  unsigned tone_off_ = 0;
  unsigned noise_off_ = 0;
  unsigned follows_envelope_ = 0;      // and not muted
  std::array<float, 3> fixed_level_{}; // a level from R8-R10 (0 if muted or following the envelope)

  std::array<float, 3> output_{};  // each channel's present level
  bool unheard_ = false;           // passed unheard since output_ was last brought up to date
  OutputStage output_stage_;
};

}  // namespace ay
