#pragma once
// Retuning: each chip's tone, noise and envelope periods rescaled so that the
// music sounds at the same pitch and speed on a chip of another clock. A
// PSG holds no clock: it plays at the pitch of the machine that plays it.
// Fed by the slicing walk's frames, on their way to the encoders.
//
// - Periods are rounded to the nearest and clamped to their register: tone
//   1 to 4095 (12 bits), noise 1 to 31 (5 bits), envelope 1 to 65535
//   (16 bits). A period of 0 plays as 1 on the chip, and is rescaled as 1.
// - A write to one byte of a period becomes a write of that byte of the
//   rescaled period, followed by the period's other byte when that changes;
//   every other write, R13's restart of the envelope included, keeps its
//   place and its value.
// - A source with its own clocks (an SSG, whose clock changes with its
//   prescaler) is retuned from them: the walk tells of each change as it
//   meets it (clock_change), and hands it over again at its place among the
//   frame's writes (take_clock_changes, a ClockChangeAt), with the clock's
//   index in the state's FoundSource::clocks. From there on the chip's
//   periods are rescaled from the new clock, and those written before are
//   written again, rescaled.
//   The first change of the music brings the periods the log has written up
//   to it, those of the frames that passed unseen before it among them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "core/conversion_state.h"
#include "slicer/frame_consumer.h"

// One chip's registers as the input wrote them and as the output holds them.
class ChipRetuner {
 public:
  // Registers 0x00-0x0F reach the chip; a source with its own clocks
  // writes no other.
  static constexpr std::uint8_t kRegisters = 16;

  // The clock the chip's writes sound at, and the one the output is for (Hz).
  void set_clocks(double source, double target);
  double source_clock() const { return source_; }
  bool keeps_periods() const { return source_ == target_; }
  // A write passed on unchanged, remembered for a later change of clock.
  void follow(std::uint8_t reg, std::uint8_t value) {
    if (reg >= kRegisters) return;
    written_[reg] = value;
    written_periods_ |= kPeriodBits[reg];
  }
  // Appends to out the writes that take the place of (reg, value).
  void retune(std::uint8_t reg, std::uint8_t value, ByteArray& out);
  // After a change of the source clock: both bytes of every period written
  // so far, rescaled.
  void rewrite_periods(ByteArray& out);
  unsigned clamped() const { return clamped_; }

 private:
  std::uint32_t rescaled_period(std::size_t period);
  void put(std::uint8_t reg, std::uint8_t value, ByteArray& out);
  void put_if_changed(std::uint8_t reg, std::uint8_t value, ByteArray& out);

  // Indexed by register: the bit of the period it holds a byte of (tone A,
  // B, C, noise, envelope), or 0.
  static constexpr std::array<std::uint8_t, kRegisters> kPeriodBits{1, 1, 2, 2, 4, 4, 8, 0, 0, 0, 0, 16, 16, 0, 0, 0};

  std::array<std::uint8_t, kRegisters> written_{};  // as the input wrote them; 0 at reset
  // The period registers as the output holds them, where the retuning wrote
  // them; a change of clock writes them all again.
  std::array<std::uint8_t, kRegisters> held_{};
  unsigned written_periods_ = 0;  // kPeriodBits of the periods written so far
  double source_ = 0.0;
  double target_ = 0.0;
  double ratio_ = 1.0;  // target / source: the factor of every period
  unsigned clamped_ = 0;
};

struct RetuneCounts {
  unsigned clamped = 0;        // periods that left their register's range
  unsigned clock_changes = 0;  // prescaler writes that changed an SSG's clock during the music
};

// Both chips' writes, frame after frame.
class WriteRetuner {
 public:
  // From the state: the source's own clocks (state.source) or the header's
  // AY-3-8910 clock, to options.target_clock, or to chip 0's clock at the
  // start without one.
  explicit WriteRetuner(const ConversionState& state);

  // writes, with the clock changes among them, or the writes that take
  // their place: valid up to the next call, and readable kFrameReadAhead
  // bytes past their end. Changes come only once clock_change has told of one.
  std::span<const std::uint8_t> retune(std::size_t chip, std::span<const std::uint8_t> writes,
                                       std::span<const ClockChangeAt> changes = {}) {
    if (chips_[chip].keeps_periods() && !clock_changes_) return writes;
    return retuned(chip, writes, changes);
  }
  // From the frame in progress on, clock changes are looked for. periods
  // tells each chip's period registers as the log has written them up to
  // the change (each_period(chip, put(register, value))): at the first
  // change, they take the place of the frames that passed unseen.
  template <typename Periods>
  void clock_change(const Periods& periods) {
    if (!clock_changes_) {
      for (std::size_t chip = 0; chip < chips_.size(); ++chip) {
        periods.each_period(chip, [&](std::uint8_t reg, std::uint8_t value) { chips_[chip].follow(reg, value); });
      }
    }
    clock_changes_ = true;
  }
  RetuneCounts counts() const;

 private:
  std::span<const std::uint8_t> retuned(std::size_t chip, std::span<const std::uint8_t> writes,
                                        std::span<const ClockChangeAt> changes);
  void change_clock(std::size_t chip, std::uint8_t select);

  std::array<ChipRetuner, 2> chips_;
  bool own_clocks_;               // the source's own clocks: registers above the chip's are dropped
  std::array<double, 4> clocks_;  // the source's clock by clock index
  double target_;
  ByteArray buffer_;
  // Frames pass unchanged, unseen, while their chip keeps its periods and
  // no clock change has come: looking at each write of each frame would
  // cost the slicing of the 64 MB bench log half again as much.
  bool clock_changes_ = false;
  unsigned changed_clocks_ = 0;
};

// Both the clock the output is for and the clock the input's writes sound
// at when the music starts, for the report (Hz).
struct RetuneClocks {
  double source = 0.0;
  double target = 0.0;
};
RetuneClocks retune_clocks(const ConversionState& state);
// True when some period may change: a source with its own clocks, or a
// target clock other than a known AY-3-8910 clock.
bool needs_retuning(const ConversionState& state);

// A consumer of the slicing walk that retunes each frame's writes on its way to next.
template <FrameSink Next>
class Retuner final : public FrameConsumer {
 public:
  Retuner(const ConversionState& state, Next& next)
      : retuner_(state), next_(next), passes_emptied_frames_(mode_traits(state.options.mode).keeps_every_frame) {}

  // A frame whose writes come to nothing at the PSG's clock, those of a
  // clock change alone, is passed on only once more writes come for it: cut
  // wait by wait, a frame without writes is never handed over, and the
  // stream must not end with one. There a frame past frame 0 handed over
  // without writes, not the loop's, holds a clock change, whose writes
  // follow (take_more_writes). Keeping time, every frame up to the log's end
  // is wanted.
  void take_frame(std::size_t chip, const FrameRecord& record) override {
    const std::span<const std::uint8_t> writes = retuner_.retune(chip, record.writes, take_changes(chip));
    emptied_[chip] = !passes_emptied_frames_ && writes.empty() && !record.loop && record.frame > 0;
    if (emptied_[chip]) {
      emptied_frame_[chip] = record.frame;
      return;
    }
    next_.take_frame(chip, {record.frame, record.loop, writes});
  }
  void take_more_writes(std::size_t chip, std::span<const std::uint8_t> writes) override {
    const std::span<const std::uint8_t> retuned = retuner_.retune(chip, writes, take_changes(chip));
    if (!emptied_[chip]) {
      next_.take_more_writes(chip, retuned);
    } else if (!retuned.empty()) {
      emptied_[chip] = false;
      next_.take_frame(chip, {emptied_frame_[chip], false, retuned});
    }
  }
  template <typename Periods>
  void clock_change(std::size_t /*chip*/, std::uint8_t /*select*/, const Periods& periods) {
    retuner_.clock_change(periods);
  }
  void take_clock_changes(std::size_t chip, std::span<const ClockChangeAt> changes) { changes_[chip] = changes; }
  RetuneCounts counts() const { return retuner_.counts(); }

 private:
  std::span<const ClockChangeAt> take_changes(std::size_t chip) { return std::exchange(changes_[chip], {}); }

  WriteRetuner retuner_;
  Next& next_;
  bool passes_emptied_frames_;
  std::array<bool, 2> emptied_{};  // the chip's last frame held prescaler writes alone
  std::array<std::int32_t, 2> emptied_frame_{};
  std::array<std::span<const ClockChangeAt>, 2> changes_{};  // among the chip's writes handed over next
};
