/*
 * Follows a song through a chip without producing sound, and notes after each frame's writes what
 * every channel would let one hear. for_each_heard_frame runs the chip and calls a visitor once
 * per frame, in order; summarize_roll is such a visitor, gathering pitch ranges and channel flags
 * while Picture draws the same frames into the Roll's planes. Picture writes through a reference,
 * so the Roll must outlive it.
 */
#include "player/roll.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

constexpr std::uint32_t kRollSampleRate = 44100;  // sets only where frames begin, to a sample

// Serves the pitch table only; the chip gets the undivided clock together with the pin setting.
double effective_clock(const RollSettings& settings) {
  const bool halved = settings.chip_kind == ay::ChipKind::ym2149 && settings.pin26_low;
  return halved ? settings.clock_hz / 2.0 : settings.clock_hz;
}

// f = clock / (16 period), period 0 as 1; one logarithm per period, not per frame.
std::array<float, 4096> notes_of_periods(double clock) {
  // Note 69 is 440 Hz and an octave is 12 notes. At a clock of 1773400, period 252 gives about
  // 439.8 Hz, so note 68.99.
  std::array<float, 4096> notes{};
  for (std::size_t period = 0; period < notes.size(); ++period) {
    const double hz = clock / (16.0 * static_cast<double>(std::max<std::size_t>(period, 1)));
    notes[period] = static_cast<float>(69.0 + 12.0 * std::log2(hz / 440.0));
  }
  return notes;
}

// Reads the registers as they stand, so the frame's writes must be in first. Bit 4 of an amplitude
// register hands the level to the envelope, and a silent envelope makes the channel count as not
// sounding. The bits of register 7 switch off when set: 0x3E leaves just channel 0's tone on.
HeardFrame heard_of(const ay::Chip& chip, const std::array<float, 4096>& notes) {
  const auto& r = chip.registers();
  HeardFrame heard{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    HeardChannel& c = heard[channel];
    const std::uint8_t amplitude = r[8 + channel];
    c.envelope = (amplitude & 0x10) != 0 && !chip.envelope_silent();
    c.level = amplitude & 0x0F;
    const bool sounding = c.envelope || ((amplitude & 0x10) == 0 && c.level != 0);
    c.tone = sounding && !(r[7] >> channel & 1u);
    c.noise = sounding && !(r[7] >> (channel + 3) & 1u);
    // The mask keeps the period to 12 bits and so within the table: bytes 0xFC and 0xF0 give
    // 0x0FC, or 252.
    c.note = notes[static_cast<std::size_t>(r[2 * channel] | (r[2 * channel + 1] & 0x0F) << 8)];
  }
  return heard;
}

std::uint64_t frame_start_sample(std::size_t frame, double frame_rate_hz) {
  return static_cast<std::uint64_t>(static_cast<double>(frame) * kRollSampleRate / frame_rate_hz + 0.5);
}

// Registers change only by writes, so between them the envelope alone can alter what heard_of
// returns. Where no channel follows it, or it has settled, the last result still holds.
bool stays_as_it_is(const ay::Chip& chip) {
  const auto& r = chip.registers();
  const bool follows_envelope = ((r[8] | r[9] | r[10]) & 0x10) != 0;
  return !follows_envelope || chip.envelope_settled();
}

// The notes of one frame into the columns it covers.
class Picture {
 public:
  // A picture larger than any screen's is taken as that size.
  static constexpr std::size_t kMaxWidth = 16384, kMaxHeight = 4096;

  // The planes are laid out by the clamped width_ and height_, not by the settings' own. A note is
  // at least 2 rows thick, however low the picture. band_ is computed from height_ and must stay
  // declared after it.
  Picture(Roll& roll, const RollSettings& settings)
      : roll_(roll), width_(std::min(settings.width, kMaxWidth)), height_(std::min(settings.height, kMaxHeight)),
        band_(std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(static_cast<double>(height_) / kRollNotes + 0.5)))) {
    roll_.cover.assign(3 * width_ * height_, 0);
    roll_.lanes.assign(3 * width_, 0);
  }

  void add(std::size_t frame, std::size_t frames, const HeardFrame& heard) {
    if (width_ == 0) return;
    const std::size_t x0 = column_of(frame, frames);
    // A frame covers at least one column. With 100 columns, frame 3 of 10 covers columns 30 to 39,
    // while the first ten of 1000 frames all fall in column 0, where their lane bits are combined.
    const std::size_t x1 = std::max(x0 + 1, column_of(frame + 1, frames));
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const HeardChannel& c = heard[channel];
      const std::uint8_t lane = (c.noise ? kNoiseLane : 0) | (c.envelope ? kEnvelopeLane : 0);
      for (std::size_t x = x0; x < x1 && x < width_; ++x) roll_.lanes[channel * width_ + x] |= lane;
      if (c.tone && height_ != 0) add_note(channel, x0, std::min(x1, width_), c);
    }
  }

 private:
  // In 64 bits: frames times columns overflows a 32-bit size.
  std::size_t column_of(std::size_t frame, std::size_t frames) const {
    return static_cast<std::size_t>(std::uint64_t{frame} * width_ / frames);
  }

  void add_note(std::size_t channel, std::size_t x0, std::size_t x1, const HeardChannel& c) {
    const double h = static_cast<double>(height_);
    // Higher notes lie nearer row 0, and the band is centred on the note's height. A band that
    // would not fit wholly in the picture is left out, not cut.
    const double top = std::floor(h * (1.0 - (static_cast<double>(c.note) - kRollLowestNote) / kRollNotes) - static_cast<double>(band_) / 2.0 + 0.5);
    if (top < 0.0 || top + static_cast<double>(band_) > h) return;
    const std::uint8_t value = c.envelope ? kEnvelopeCover : c.level;
    std::uint8_t* plane = roll_.cover.data() + channel * width_ * height_;
    for (auto row = static_cast<std::size_t>(top); row < static_cast<std::size_t>(top) + band_; ++row) {
      // Where frames share a column, the greatest value stays, whatever their order.
      for (std::size_t x = x0; x < x1; ++x) plane[row * width_ + x] = std::max(plane[row * width_ + x], value);
    }
  }

  Roll& roll_;
  std::size_t width_, height_, band_;
};

}  // namespace

void for_each_heard_frame(const PsgSong& song, const RollSettings& settings,
                          const std::function<void(std::size_t frame, const HeardFrame&)>& visit) {
  // Written so that a rate that is not a number fails the test too and becomes 50.
  const double rate = settings.frame_rate_hz >= 1.0 && settings.frame_rate_hz <= 1000.0 ? settings.frame_rate_hz : 50.0;
  ay::Chip chip(ay::ChipSettings{settings.clock_hz, kRollSampleRate, settings.chip_kind, settings.pin26_low});
  const auto notes = notes_of_periods(effective_clock(settings));
  HeardFrame heard{};
  std::size_t unheard_from = 0;  // the frame from whose start time has not passed on the chip yet
  for (std::size_t frame = 0; frame < song.frame_count(); ++frame) {
    const auto writes = song.frame_writes(frame);
    // Without writes, only an envelope that is still to end changes what is
    // heard; otherwise the time passes together, later.
    if (frame == 0 || !writes.empty() || !stays_as_it_is(chip)) {
      // Time up to this frame's start passes under the old registers, before the new writes go in.
      // Skipped frames are made up here in one step.
      chip.pass_unheard(frame_start_sample(frame, rate) - frame_start_sample(unheard_from, rate));
      unheard_from = frame;
      for (std::size_t i = 0; i + 1 < writes.size(); i += 2) chip.write(writes[i], writes[i + 1]);
      heard = heard_of(chip, notes);
    }
    // Skipped frames are visited too, with the last result, so the visitor sees no gaps.
    visit(frame, heard);
  }
}

Roll summarize_roll(const PsgSong& song, const RollSettings& settings) {
  Roll roll;
  roll.frames = song.frame_count();
  roll.loop_frame = song.loop_frame;
  // Starting values that the first tone replaces. A channel that never plays a tone keeps lowest
  // above highest.
  roll.lowest.fill(1000.0f);
  roll.highest.fill(-1000.0f);
  Picture picture(roll, settings);
  for_each_heard_frame(song, settings, [&](std::size_t frame, const HeardFrame& heard) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const HeardChannel& c = heard[channel];
      if (c.noise) roll.noise_channels |= 1u << channel;
      if (c.envelope) roll.envelope_channels |= 1u << channel;
      // Frames without a tone would otherwise widen the range with a period nobody hears.
      if (!c.tone) continue;
      roll.lowest[channel] = std::min(roll.lowest[channel], c.note);
      roll.highest[channel] = std::max(roll.highest[channel], c.note);
    }
    picture.add(frame, roll.frames, heard);
  });
  return roll;
}

}  // namespace player
