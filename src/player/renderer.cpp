#include "player/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/wav.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace player {

namespace {

constexpr std::size_t kBlockFrames = ChipBank::kMostFrames;
// Three channels at level 15 on a side are 0.6 of full scale. The band limit
// rings past a step (by 13% at one step, by at most 52% of the swing for the
// worst pattern of steps) and the DC filter moves a long-held level's swing
// to either side of 0: at most 1.53 times the level of three channels, and
// 0.6 of that is within full scale.
constexpr float kFullScale = 0.6f * 32767.0f;

// One chip: ABC stereo or mono. Two: one per side, or both on both at half.
std::vector<ay::SideGains> gains_for(std::size_t chips, bool stereo) {
  if (chips < 2) return {ay::panning_gains(stereo ? ay::Panning::abc : ay::Panning::mono)};
  constexpr float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;
  if (!stereo) return {{{sixth, sixth, sixth}, {sixth, sixth, sixth}}, {{sixth, sixth, sixth}, {sixth, sixth, sixth}}};
  return {{{third, third, third}, {0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}, {third, third, third}}};
}

void play_frame(ay::Chip& chip, const PsgSong& song, std::size_t frame) {
  const auto writes = song.frame_writes(frame);
  for (std::size_t i = 0; i + 1 < writes.size(); i += 2) chip.write(writes[i], writes[i + 1]);
}

std::vector<PsgSong> first_two(std::vector<PsgSong> chips) {
  if (chips.size() > 2) chips.resize(2);
  return chips;
}

}  // namespace

// Clip, then round half away from zero: plain IEEE arithmetic and a
// truncating conversion, the same on every target.
std::int16_t to_pcm(float value) {
  const float scaled = std::min(std::max(value * kFullScale, -32768.0f), 32767.0f);
  return static_cast<std::int16_t>(static_cast<std::int32_t>(scaled + std::copysign(0.5f, scaled)));
}

RenderSettings sanitized(RenderSettings settings) {
  if (!(settings.frame_rate_hz >= 1.0 && settings.frame_rate_hz <= 1000.0)) settings.frame_rate_hz = 50.0;
  settings.audio_rate = std::clamp<std::uint32_t>(settings.audio_rate, 8000, 384000);
  return settings;
}

ChipBank::ChipBank(std::size_t chips, const RenderSettings& settings)
    : settings_(settings), count_(std::min<std::size_t>(chips, 2)), gains_(gains_for(count_, settings.stereo)),
      mix_(2 * kMostFrames) {
  reset();
}

void ChipBank::reset() {
  chips_.clear();
  for (std::size_t chip = 0; chip < count_; ++chip) {
    chips_.emplace_back(ay::ChipSettings{settings_.clock_hz, settings_.audio_rate, settings_.chip_kind, settings_.pin26_low});
    for (int channel = 0; channel < 3; ++channel) {
      chips_.back().set_muted(channel, settings_.muted[chip * 3 + static_cast<std::size_t>(channel)]);
    }
  }
}

void ChipBank::set_muted(std::size_t chip_channel, bool muted) {
  if (chip_channel >= settings_.muted.size()) return;
  settings_.muted[chip_channel] = muted;
  if (chip_channel / 3 < chips_.size()) chips_[chip_channel / 3].set_muted(static_cast<int>(chip_channel % 3), muted);
}

void ChipBank::render(std::span<std::int16_t> interleaved_stereo) {
  const std::span<float> mix(mix_.data(), interleaved_stereo.size());
  std::fill(mix.begin(), mix.end(), 0.0f);
  for (std::size_t chip = 0; chip < chips_.size(); ++chip) chips_[chip].render_add(mix, gains_[chip].left, gains_[chip].right);
  std::transform(mix.begin(), mix.end(), interleaved_stereo.begin(), to_pcm);
}

Renderer::Renderer(std::vector<PsgSong> chips, const RenderSettings& settings)
    : songs_(first_two(std::move(chips))), settings_(sanitized(settings)), bank_(songs_.size(), settings_) {
  reset_chips(0);
}

void Renderer::reset_chips(std::size_t frame) {
  bank_.reset();
  for (std::size_t chip = 0; chip < songs_.size(); ++chip) {
    ay::Chip& played = bank_.chip(chip);
    // Frames without writes pass together: a seek costs the writes, not the frames.
    std::uint64_t unheard_from = 0;
    for (std::size_t f = 0; f < std::min(frame, songs_[chip].frame_count()); ++f) {
      if (songs_[chip].frame_writes(f).empty()) continue;
      played.pass_unheard(frame_start_sample(f) - frame_start_sample(unheard_from));
      play_frame(played, songs_[chip], f);
      unheard_from = f;
    }
    played.pass_unheard(frame_start_sample(frame) - frame_start_sample(unheard_from));
  }
}

void Renderer::seek(std::size_t frame) {
  frame_ = std::min(frame, frame_count());
  reset_chips(frame_);
  started_ = false;
  played_ = frame_;
  left_in_frame_ = 0;
}

void Renderer::set_muted(std::size_t chip_channel, bool muted) {
  if (chip_channel >= settings_.muted.size()) return;
  settings_.muted[chip_channel] = muted;
  bank_.set_muted(chip_channel, muted);
}

std::uint64_t Renderer::frame_start_sample(std::uint64_t played) const {
  return static_cast<std::uint64_t>(static_cast<double>(played) * settings_.audio_rate / settings_.frame_rate_hz + 0.5);
}

bool Renderer::begin_next_frame() {
  std::size_t next = started_ ? frame_ + 1 : frame_;
  if (next >= frame_count()) {
    const std::int32_t loop = loop_frame();
    if (!settings_.repeat || loop < 0) return false;
    next = static_cast<std::size_t>(loop);
  }
  if (started_) ++played_;
  frame_ = next;
  started_ = true;
  for (std::size_t chip = 0; chip < songs_.size(); ++chip) play_frame(bank_.chip(chip), songs_[chip], frame_);
  frame_length_ = static_cast<std::size_t>(frame_start_sample(played_ + 1) - frame_start_sample(played_));
  left_in_frame_ = frame_length_;
  return true;
}

std::size_t Renderer::render(std::span<std::int16_t> interleaved_stereo) {
  const std::size_t wanted = interleaved_stereo.size() / 2;
  std::size_t done = 0;
  while (done < wanted) {
    if (left_in_frame_ == 0 && !begin_next_frame()) break;
    const std::size_t count = std::min({left_in_frame_, wanted - done, kBlockFrames});
    bank_.render(interleaved_stereo.subspan(2 * done, 2 * count));
    left_in_frame_ -= count;
    done += count;
  }
  return done;
}

double Renderer::position_seconds() const {
  const double into_frame = started_ ? static_cast<double>(frame_length_ - left_in_frame_) / settings_.audio_rate : 0.0;
  return static_cast<double>(frame_) / settings_.frame_rate_hz + into_frame;
}

std::size_t Renderer::position_frame() const { return frame_; }

std::size_t Renderer::frame_count() const {
  std::size_t longest = 0;
  for (const PsgSong& song : songs_) longest = std::max(longest, song.frame_count());
  return longest;
}

std::int32_t Renderer::loop_frame() const {
  for (const PsgSong& song : songs_) {
    if (song.loop_frame >= 0 && static_cast<std::size_t>(song.loop_frame) < frame_count()) return song.loop_frame;
  }
  return -1;
}

namespace {

// A hint that a large buffer, not touched yet, be backed by 2 MiB pages: a
// 10-minute WAV is 25,000 faults of 4 KiB otherwise, at microseconds each on
// a virtual machine. Without the hint the buffer works the same.
void advise_huge_pages([[maybe_unused]] std::vector<std::uint8_t>& buffer) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// The music once and its loop once more, in sample frames, below 4 GiB of WAV
// (and below the address space of a 32-bit target such as WebAssembly).
std::size_t wav_sample_frames(const Renderer& renderer, const RenderSettings& settings) {
  const std::size_t count = renderer.frame_count();
  const std::int32_t loop = renderer.loop_frame();
  const std::uint64_t frames = count + (loop >= 0 ? count - static_cast<std::size_t>(loop) : 0);
  const double samples = static_cast<double>(frames) * settings.audio_rate / settings.frame_rate_hz + 0.5;
  const std::uint64_t limit = (std::min<std::uint64_t>(std::numeric_limits<std::uint32_t>::max(),
                                                       std::numeric_limits<std::size_t>::max()) - kWavHeaderSize) / 4;
  return static_cast<std::size_t>(std::min(limit, static_cast<std::uint64_t>(samples)));
}

}  // namespace

namespace {

RenderSettings wav_settings(RenderSettings settings) {
  settings = sanitized(settings);
  settings.repeat = true;
  return settings;
}

}  // namespace

WavStream::WavStream(std::vector<PsgSong> chips, RenderSettings settings)
    : renderer_(std::move(chips), wav_settings(settings)),
      sample_frames_(wav_sample_frames(renderer_, wav_settings(settings))),
      size_(kWavHeaderSize + 4 * sample_frames_),
      sample_rate_(wav_settings(settings).audio_rate),
      block_(2 * kBlockFrames) {}

std::span<const std::uint8_t> WavStream::next(std::size_t max_bytes) {
  piece_.clear();
  if (!header_sent_) {
    append_wav_header(piece_, static_cast<std::uint32_t>(sample_frames_), sample_rate_);
    header_sent_ = true;
  }
  while (written_ < sample_frames_ && piece_.size() + 4 * kBlockFrames <= std::max(max_bytes, 4 * kBlockFrames)) {
    const std::size_t ask = std::min(kBlockFrames, sample_frames_ - written_);
    const std::size_t got = renderer_.render(std::span<std::int16_t>(block_.data(), 2 * ask));
    append_samples(piece_, std::span<const std::int16_t>(block_.data(), 2 * got));
    written_ += got;
    if (got < ask) written_ = sample_frames_;  // not reached, as in render_wav
  }
  return piece_;
}

std::vector<std::uint8_t> render_wav(std::vector<PsgSong> chips, RenderSettings settings) {
  settings = sanitized(settings);
  settings.repeat = true;
  Renderer renderer(std::move(chips), settings);
  const std::size_t wanted = wav_sample_frames(renderer, settings);
  std::vector<std::uint8_t> out;
  out.reserve(kWavHeaderSize + 4 * wanted);
  advise_huge_pages(out);
  append_wav_header(out, static_cast<std::uint32_t>(wanted), settings.audio_rate);
  std::vector<std::int16_t> block(2 * kBlockFrames);
  for (std::size_t written = 0; written < wanted;) {
    const std::size_t ask = std::min(kBlockFrames, wanted - written);
    const std::size_t got = renderer.render(std::span<std::int16_t>(block.data(), 2 * ask));
    append_samples(out, std::span<const std::int16_t>(block.data(), 2 * got));
    written += got;
    if (got < ask) break;  // not reached: a song without a loop ends exactly at `wanted`
  }
  return out;
}

}  // namespace player
