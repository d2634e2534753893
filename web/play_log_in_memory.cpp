// The log itself, played as logged: the writes of the chip converted (the
// AY-3-8910's, or with ssg the SSG's of the file's OPN chip) go to the chip
// at the output sample nearest their time in the log, through the renderer
// the PSG files play through (player::LogRenderer), so that the page can
// switch between the log and the PSG files made from it at the same moment.
// One playback at a time, in chunks, as td_play_render gives them; it plays
// the log once, loop or not.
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
#include "psg/retune.h"
#include "vgm/commands.h"
#include "vgm/header.h"
#include "vgm/walk_source.h"

namespace {

// Every write of the chip converted with its time; waits only move the time
// on. The source's walk hands its writes over as AY writes (vgm/walk_source.h),
// an SSG's prescaler changes among them.
class WriteCollector {
 public:
  WriteCollector(const ConversionState& state, std::size_t chips) : retuner_(state), chips_(chips) {}

  bool ay_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    const std::uint8_t chip = vgm::ay_chip(register_byte);
    if (chip >= chips_) return true;
    const std::array<std::uint8_t, 2> write{vgm::ay_register(register_byte), value};
    const std::span<const std::uint8_t> played = retuner_.retune(chip, write);
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) writes.push_back({time, chip, played[i], played[i + 1]});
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
  template <typename Periods>
  void clock_change(std::size_t /*chip*/, std::uint8_t /*select*/, const Periods& periods) {
    retuner_.clock_change(periods);
  }

  std::vector<player::TimedWrite> writes;
  std::uint64_t time = 0;

 private:
  WriteRetuner retuner_;
  std::size_t chips_;
};

// The log is played whole, past the commands the default conversion stops
// at (data blocks of other chips' samples, say), whatever the mode converted.
void collect_writes(const ConversionState& state, WriteCollector& collector) {
  vgm::walk_source(state, vgm::CommandSet::whole, state.data_pos, state.end_pos, collector);
}

std::unique_ptr<player::LogRenderer> log_playback;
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

void td_log_seek(double seconds) {
  if (log_playback) log_playback->seek(seconds);
}

const std::int16_t* td_log_render(std::size_t frames) {
  log_chunk.resize(frames * 2);
  log_rendered = log_playback ? log_playback->render(log_chunk) : 0;
  return log_chunk.data();
}

std::size_t td_log_rendered() { return log_rendered; }
double td_log_position() { return log_playback ? log_playback->position_seconds() : 0.0; }
void td_log_release() {
  log_playback.reset();
  log_chunk = {};
}

}  // extern "C"
