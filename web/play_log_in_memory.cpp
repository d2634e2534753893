// The log itself, played as logged: the writes of the chip converted (the
// AY-3-8910's, or with ssg the SSG's of the file's OPN chip) go to the chip
// at the output sample nearest their time in the log, through the renderer
// the PSG files play through (player::LogRenderer), so that the page can
// switch between the log and the PSG files made from it at the same moment.
// One playback at a time, in chunks, as td_play_render gives them; it plays
// the log once, loop or not.
//
// An SN76489's log plays through our SN76489 instead (player::SnLogRenderer),
// its writes as logged, with the clocks, taps, width and flags its header gives.
//
// An SSG's clock changes with its prescaler: after such a change during the
// music its periods are rescaled to the clock it started at, as the
// conversion rescales them, for a chip has one clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/conversion_state.h"
#include "player/log_renderer.h"
#include "player/sn_log_renderer.h"
#include "psg/retune.h"
#include "vgm/commands.h"
#include "vgm/header.h"
#include "vgm/sn76489_source.h"
#include "vgm/walk_source.h"

namespace {

// Every write of the chip converted with its time; waits only move the time
// on. The source's walk hands its writes over as AY writes (vgm/walk_source.h),
// and an SSG's prescaler changes as events at their places among them.
class WriteCollector {
 public:
  WriteCollector(const ConversionState& state, std::size_t chips) : retuner_(state), chips_(chips) {}

  bool ay_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    const std::uint8_t chip = vgm::ay_chip(register_byte);
    if (chip >= chips_) return true;
    const std::array<std::uint8_t, 2> write{vgm::ay_register(register_byte), value};
    play(chip, retuner_.retune(chip, write));
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t samples) {
    time += samples;
    return true;
  }
  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    time += samples;
    return true;
  }
  // The periods written so far, written again rescaled from the new clock.
  template <typename Periods>
  void clock_change(std::uint64_t /*pos*/, std::size_t chip, std::uint8_t select, const Periods& periods) {
    retuner_.clock_change(periods);
    if (chip >= chips_) return;
    const ClockChangeAt change{0, select};
    play(static_cast<std::uint8_t>(chip), retuner_.retune(chip, {}, {&change, 1}));
  }

  std::vector<player::TimedWrite> writes;
  std::uint64_t time = 0;

 private:
  void play(std::uint8_t chip, std::span<const std::uint8_t> played) {
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) writes.push_back({time, chip, played[i], played[i + 1]});
  }

  WriteRetuner retuner_;
  std::size_t chips_;
};

// The log is played whole, past the commands the default conversion stops
// at (data blocks of other chips' samples, say), whatever the mode converted.
void collect_writes(const ConversionState& state, WriteCollector& collector) {
  vgm::walk_source(state, vgm::CommandSet::whole, state.data_pos, state.end_pos, collector);
}

// Every SN76489 write with its time: 0x50 and 0x30 the write bytes of chip 1
// and 2, 0x4F and 0x3F their Game Gear stereo bytes.
class SnWriteCollector {
 public:
  bool other_chip(std::uint64_t /*pos*/, const std::uint8_t* command) {
    switch (command[0]) {
      case 0x50: writes.push_back({time, 0, false, command[1]}); break;
      case 0x30: writes.push_back({time, 1, false, command[1]}); break;
      case 0x4F: writes.push_back({time, 0, true, command[1]}); break;
      case 0x3F: writes.push_back({time, 1, true, command[1]}); break;
      default: break;
    }
    return true;
  }
  bool wait(std::uint64_t /*pos*/, std::uint8_t /*opcode*/, std::uint32_t samples) {
    time += samples;
    return true;
  }
  bool short_wait(std::uint64_t /*pos*/, std::uint32_t samples) {
    time += samples;
    return true;
  }

  std::vector<player::SnTimedWrite> writes;
  std::uint64_t time = 0;
};

// The header's SN76489s as the counters see them: a second chip the header
// does not declare is not played.
std::vector<sn76489::ChipSettings> sn_chips(const ConversionState& state) {
  const vgm::SnHeader header = vgm::read_sn_header(state);
  std::vector<sn76489::ChipSettings> chips;
  for (std::size_t chip = 0; chip < (header.two_chips ? 2U : 1U); ++chip) {
    const std::uint32_t clock = header.clocks[chip];
    chips.push_back({header.clock_divided_by_8 ? clock / 8 : clock, 44100, header.variant});
  }
  return chips;
}

std::unique_ptr<player::LogRenderer> log_playback;
std::unique_ptr<player::SnLogRenderer> sn_log_playback;
std::vector<std::int16_t> log_chunk;
std::size_t log_rendered = 0;

}  // namespace

extern "C" {

// The log of a VGM file's bytes, from its start: with ssg 1, its OPN chip's
// SSG writes, as --ssg converts them. Played at clock_hz on the chip given
// (chip_kind 0 the AY-3-8910, 1 the YM2149; pin26_low on the YM2149 halves
// the clock), as the PSG player plays. Returns the log's length in seconds,
// or -1 when the file is not VGM.
double td_log_load(const std::uint8_t* data, std::size_t size, int ssg, std::uint32_t clock_hz,
                   std::uint32_t sample_rate, std::uint32_t muted_mask, int chip_kind, int pin26_low) {
  log_playback.reset();
  sn_log_playback.reset();
  ConversionState state;
  state.options.ssg = ssg != 0;
  state.file_bytes.assign(data, data + size);
  if (!read_header(state)) return -1.0;
  const std::size_t chips = state.dual ? 2 : 1;
  WriteCollector collector(state, chips);
  collect_writes(state, collector);
  player::RenderSettings settings;
  settings.clock_hz = clock_hz;
  settings.audio_rate = sample_rate;
  settings.chip_kind = chip_kind == 1 ? ay::ChipKind::ym2149 : ay::ChipKind::ay8910;
  settings.pin26_low = pin26_low != 0;
  for (std::size_t i = 0; i < settings.muted.size(); ++i) settings.muted[i] = (muted_mask >> i & 1U) != 0;
  log_playback = std::make_unique<player::LogRenderer>(std::move(collector.writes), collector.time, chips, settings);
  return static_cast<double>(collector.time) / 44100.0;
}

// The log of a VGM file's bytes, from its start: its SN76489 writes, played
// through our SN76489 at the level of the psg_chips PSG files (1 or 2) made
// from it; stereo 0 folds the Game Gear's sides. Then played as td_log_load's.
// Returns the log's length in seconds, or -1 when the file is not VGM or
// names no SN76489.
double td_sn_log_load(const std::uint8_t* data, std::size_t size, std::uint32_t psg_chips, std::uint32_t sample_rate,
                      int stereo) {
  log_playback.reset();
  sn_log_playback.reset();
  ConversionState state;
  state.options.sn76489 = true;
  state.file_bytes.assign(data, data + size);
  if (!read_header(state)) return -1.0;
  std::vector<sn76489::ChipSettings> chips = sn_chips(state);
  if (chips.front().clock_hz == 0) return -1.0;
  SnWriteCollector collector;
  vgm::walk_commands(vgm::CommandSet::whole, state.file_bytes, state.data_pos, state.end_pos, collector);
  player::RenderSettings settings;
  settings.audio_rate = sample_rate;
  settings.stereo = stereo != 0;
  sn_log_playback = std::make_unique<player::SnLogRenderer>(std::move(collector.writes), collector.time,
                                                            std::move(chips), psg_chips, settings);
  return static_cast<double>(collector.time) / 44100.0;
}

void td_log_seek(double seconds) {
  if (log_playback) log_playback->seek(seconds);
  if (sn_log_playback) sn_log_playback->seek(seconds);
}

const std::int16_t* td_log_render(std::size_t frames) {
  log_chunk.resize(frames * 2);
  log_rendered = log_playback ? log_playback->render(log_chunk) : sn_log_playback ? sn_log_playback->render(log_chunk) : 0;
  return log_chunk.data();
}

std::size_t td_log_rendered() { return log_rendered; }
double td_log_position() {
  return log_playback ? log_playback->position_seconds() : sn_log_playback ? sn_log_playback->position_seconds() : 0.0;
}
void td_log_release() {
  log_playback.reset();
  sn_log_playback.reset();
  log_chunk = {};
}

}  // extern "C"
