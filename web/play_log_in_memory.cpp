// The log itself, played as logged: every AY write of a VGM file goes to its
// chip at the output sample nearest its time in the log, through the same
// chip core as the PSG player, so that the page can switch between the log
// and the PSG files made from it at the same moment. One playback at a time,
// in chunks, as td_play_render gives them; it plays the log once, loop or not.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ay/chip.h"
#include "driver/conversion_state.h"
#include "vgm/commands.h"
#include "vgm/header.h"

namespace {

constexpr double kLogRate = 44100.0;  // samples a second of the log's waits
constexpr std::size_t kBlockFrames = 1024;
constexpr float kFullScale = 32767.0f;

struct LogWrite {
  std::uint64_t time;  // samples at 44100 Hz since the start of the sound data
  std::uint8_t chip;
  std::uint8_t reg;
  std::uint8_t value;
};

// Every AY write with its time; waits only move the time on.
class WriteCollector {
 public:
  explicit WriteCollector(std::size_t chips) : chips_(chips) {}

  bool ay_write(std::uint64_t /*pos*/, std::uint8_t register_byte, std::uint8_t value) {
    const std::uint8_t chip = vgm::ay_chip(register_byte);
    if (chip < chips_) writes.push_back({time, chip, vgm::ay_register(register_byte), value});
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

  std::vector<LogWrite> writes;
  std::uint64_t time = 0;

 private:
  std::size_t chips_;
};

// Clip, then round half away from zero, as the PSG player does.
std::int16_t to_pcm(float value) {
  const float scaled = std::min(std::max(value * kFullScale, -32768.0f), 32767.0f);
  return static_cast<std::int16_t>(static_cast<std::int32_t>(scaled + std::copysign(0.5f, scaled)));
}

class LogPlayback {
 public:
  LogPlayback(std::vector<LogWrite> writes, std::uint64_t length, std::size_t chips, std::uint32_t clock_hz,
              std::uint32_t sample_rate, std::uint32_t muted_mask)
      : writes_(std::move(writes)), chip_count_(chips), clock_hz_(clock_hz),
        sample_rate_(std::clamp<std::uint32_t>(sample_rate, 8000, 384000)), muted_mask_(muted_mask) {
    end_ = output_sample(length);
    constexpr float third = 1.0f / 3.0f;
    if (chip_count_ < 2) gains_ = {ay::panning_gains(ay::Panning::abc)};
    else gains_ = {{{third, third, third}, {0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}, {third, third, third}}};
    mix_.resize(2 * kBlockFrames);
    seek(0.0);
  }

  // Fresh chips with every write before the moment given.
  void seek(double seconds) {
    // Clamped as a double: a moment past the end (or not a number) converts safely.
    const double wanted = seconds > 0.0 ? std::min(seconds * sample_rate_, static_cast<double>(end_)) : 0.0;
    position_ = static_cast<std::uint64_t>(wanted);
    chips_.clear();
    for (std::size_t chip = 0; chip < chip_count_; ++chip) {
      chips_.emplace_back(ay::ChipSettings{clock_hz_, sample_rate_});
      for (int channel = 0; channel < 3; ++channel) {
        chips_.back().set_muted(channel, (muted_mask_ >> (chip * 3 + static_cast<std::size_t>(channel)) & 1U) != 0);
      }
    }
    next_ = 0;
    apply_writes_due();
  }

  std::size_t render(std::span<std::int16_t> interleaved_stereo) {
    const std::size_t wanted = interleaved_stereo.size() / 2;
    std::size_t done = 0;
    while (done < wanted && position_ < end_) {
      apply_writes_due();
      std::uint64_t until = end_;
      if (next_ < writes_.size()) until = std::min(until, output_sample(writes_[next_].time));
      const std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>({until - position_, wanted - done, kBlockFrames}));
      render_block(interleaved_stereo.subspan(2 * done, 2 * count));
      position_ += count;
      done += count;
    }
    return done;
  }

  double position_seconds() const { return static_cast<double>(position_) / sample_rate_; }

 private:
  std::uint64_t output_sample(std::uint64_t log_time) const {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(log_time) * sample_rate_ / kLogRate));
  }

  void apply_writes_due() {
    for (; next_ < writes_.size() && output_sample(writes_[next_].time) <= position_; ++next_) {
      chips_[writes_[next_].chip].write(writes_[next_].reg, writes_[next_].value);
    }
  }

  void render_block(std::span<std::int16_t> interleaved_stereo) {
    const std::span<float> mix(mix_.data(), interleaved_stereo.size());
    std::fill(mix.begin(), mix.end(), 0.0f);
    for (std::size_t chip = 0; chip < chips_.size(); ++chip) chips_[chip].render_add(mix, gains_[chip].left, gains_[chip].right);
    std::transform(mix.begin(), mix.end(), interleaved_stereo.begin(), to_pcm);
  }

  std::vector<LogWrite> writes_;
  std::size_t chip_count_;
  std::uint32_t clock_hz_;
  std::uint32_t sample_rate_;
  std::uint32_t muted_mask_;
  std::uint64_t end_ = 0;       // output samples of the whole log
  std::uint64_t position_ = 0;  // output samples played
  std::size_t next_ = 0;        // the first write not yet given to its chip
  std::vector<ay::Chip> chips_;
  std::vector<ay::SideGains> gains_;
  std::vector<float> mix_;
};

std::unique_ptr<LogPlayback> log_playback;
std::vector<std::int16_t> log_chunk;
std::size_t log_rendered = 0;

}  // namespace

extern "C" {

// The log of a VGM file's bytes, from its start; the log's length in
// seconds, or -1 when the file is not VGM.
double td_log_load(const std::uint8_t* data, std::size_t size, std::uint32_t clock_hz, std::uint32_t sample_rate,
                   std::uint32_t muted_mask) {
  log_playback.reset();
  ConversionState state;
  state.file_bytes.assign(data, data + size);
  if (!read_header(state)) return -1.0;
  WriteCollector collector(state.dual ? 2 : 1);
  vgm::walk_sound_data(state, collector);
  const double seconds = static_cast<double>(collector.time) / kLogRate;
  log_playback = std::make_unique<LogPlayback>(std::move(collector.writes), collector.time, state.dual ? 2 : 1,
                                               clock_hz, sample_rate, muted_mask);
  return seconds;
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
